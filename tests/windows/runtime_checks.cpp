// vt_runtime_checks FILE: the splitter (the module beside the program, or $VT_FLV_MODULE) in a
// graph of the system's own (on Windows the runtime's filter graph manager and file source) under
// what a real host does to it, with a deterministic report on stdout so that two systems' runs can
// be compared line by line:
//   - thumbnail mode: the 0xA030 event through IMediaEventEx, the first keyframe at time 0;
//   - a seek storm from two threads while the graph runs, pauses and stops;
//   - Pause / Run / Stop cycles in every order;
// each followed by a complete playback that must deliver what a first clean one delivered.
// Exit status 0 when every check held, 1 otherwise (the reason on stderr).
#include "splitter/private_interfaces.h"
#include "tests/windows/graph_playback.h"
#include "tests/windows/stream_counts.h"
#include "tools/cli/program_setup.h"
#include "tools/cli/wide_text.h"
#include "tools/host/com_session.h"
#include "tools/host/module_location.h"
#include "tools/host/splitter_graph.h"
#include "tools/host/splitter_module.h"

#include <cstdio>
#include <string>
#include <thread>

namespace {

// Generous for a loaded machine: a playback of the corpus files takes well under a second.
constexpr std::chrono::seconds kPlaybackDeadline{120};
constexpr int kStormSeeks = 150;
constexpr int kStateCycles = 40;
constexpr LONG kThumbnailEvent = 0xA030;

struct Check {
    SplitterModule& module;
    std::filesystem::path file;
};

// A graph with counting sinks, ready to play.
struct CheckGraph {
    SplitterGraph graph;
    StreamCounts counts;
    GraphPlayback playback;
    REFERENCE_TIME duration = 0;

    bool Open(const Check& check, const SplitterSettings& settings, std::string& reason) {
        if (!graph.Open(check.module, check.file, settings, reason) ||
            !graph.ConnectNullSinks(counts.Factory(), reason)) {
            return false;
        }
        if (!playback.Attach(graph.Graph().Builder())) {
            reason = "the graph lacks IMediaControl, IMediaEventEx or IMediaSeeking";
            return false;
        }
        duration = graph.Duration();
        return true;
    }

    // Stopped, events drained, positioned at `start`, counting from nothing.
    void Rewind(REFERENCE_TIME start) {
        playback.Control()->Stop();
        playback.DrainEvents();
        playback.events.clear();
        LONGLONG position = start;
        playback.Seeking()->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                         AM_SEEKING_NoPositioning);
        counts.Reset();
    }
};

int Fail(const std::string& what) {
    std::fprintf(stderr, "vt_runtime_checks: %s\n", what.c_str());
    return 1;
}

// Deterministic positions over the file, the same on every system.
class Positions {
public:
    explicit Positions(std::uint32_t seed) : state(seed) {}
    LONGLONG Next(REFERENCE_TIME duration) {
        state = state * 1664525u + 1013904223u; // Numerical Recipes' LCG
        return duration > 0 ? static_cast<LONGLONG>(state % static_cast<std::uint64_t>(duration))
                            : 0;
    }

private:
    std::uint32_t state;
};

void Seek(IMediaSeeking* seeking, LONGLONG position) {
    seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                          AM_SEEKING_NoPositioning);
}

// The reference a check's final playback must match.
bool CleanPlayback(CheckGraph& g, std::string& summary) {
    if (!g.playback.RunToCompletion(kPlaybackDeadline)) {
        return false;
    }
    summary = g.counts.Summary();
    return true;
}

int ThumbnailCheck(const Check& check) {
    CheckGraph g;
    std::string reason;
    if (!g.Open(check, SplitterSettings{.thumbnail = true}, reason)) {
        return Fail("thumbnail: " + reason);
    }
    if (!g.playback.RunToCompletion(kPlaybackDeadline)) {
        return Fail("thumbnail: playback did not complete");
    }
    std::string report = "thumbnail:";
    for (const GraphEventRecord& event : g.playback.events) {
        if (event.code != kThumbnailEvent) {
            continue;
        }
        const auto offset = static_cast<LONGLONG>(
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(event.param2)) << 32) |
            static_cast<std::uint32_t>(event.param1));
        report += " event 0xA030 offset " + std::to_string(offset) + ";";
    }
    for (const StreamCount& count : g.counts.Snapshot()) {
        report += " " + count.pin + " " + std::to_string(count.samples) + " samples, first at " +
                  std::to_string(count.firstStart) + (count.firstSync ? " sync" : " not sync");
    }
    std::printf("%s\n", report.c_str());
    return 0;
}

int SeekStorm(const Check& check) {
    CheckGraph g;
    std::string reason;
    if (!g.Open(check, SplitterSettings{}, reason)) {
        return Fail("seek storm: " + reason);
    }
    std::string expected;
    if (!CleanPlayback(g, expected)) {
        return Fail("seek storm: the first playback did not complete");
    }
    g.Rewind(0);

    IMediaControl* control = g.playback.Control();
    IMediaSeeking* seeking = g.playback.Seeking();
    control->Run();
    std::thread other([&] {
        ComSession com;
        Positions positions(7);
        for (int i = 0; i < kStormSeeks; ++i) {
            Seek(seeking, positions.Next(g.duration));
        }
    });
    Positions positions(11);
    for (int i = 0; i < kStormSeeks; ++i) {
        Seek(seeking, positions.Next(g.duration));
        switch (i % 10) {
        case 3:
            control->Pause();
            break;
        case 6:
            control->Run();
            break;
        case 9:
            control->Stop();
            control->Run();
            break;
        default:
            break;
        }
    }
    other.join();
    g.Rewind(0);
    std::string after;
    if (!CleanPlayback(g, after)) {
        return Fail("seek storm: the playback after the storm did not complete");
    }
    if (after != expected) {
        return Fail("seek storm: after the storm " + after + ", before it " + expected);
    }
    std::printf("seek storm: %d seeks from two threads while running, pausing and stopping; "
                "then %s\n",
                2 * kStormSeeks, after.c_str());
    return 0;
}

int StateCycles(const Check& check) {
    CheckGraph g;
    std::string reason;
    if (!g.Open(check, SplitterSettings{}, reason)) {
        return Fail("state cycles: " + reason);
    }
    std::string expected;
    if (!CleanPlayback(g, expected)) {
        return Fail("state cycles: the first playback did not complete");
    }
    IMediaControl* control = g.playback.Control();
    // Every transition between the three states, both ways, again and again.
    for (int i = 0; i < kStateCycles; ++i) {
        control->Pause();
        control->Run();
        control->Stop();
        control->Run();
        control->Pause();
        control->Stop();
        OAFilterState state = 0;
        control->GetState(0, &state);
    }
    g.Rewind(0);
    std::string after;
    if (!CleanPlayback(g, after)) {
        return Fail("state cycles: the playback after the cycles did not complete");
    }
    if (after != expected) {
        return Fail("state cycles: after the cycles " + after + ", before them " + expected);
    }
    std::printf("state cycles: %d; then %s\n", kStateCycles, after.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    UseBinaryStandardStreams();
    if (argc != 2) {
        return Fail("usage: vt_runtime_checks FILE");
    }
    ComSession com;
    SplitterModule module;
    std::string reason;
    if (!module.Load(LocateModule(std::nullopt), reason)) {
        return Fail(reason);
    }
    const Check check{module, PathFromUtf8(argv[1])};
    int status = ThumbnailCheck(check);
    status |= SeekStorm(check);
    status |= StateCycles(check);
    std::fflush(stdout);
    return status;
}
