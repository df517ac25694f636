// vt_real_decoders FILE CHECK...: the splitter's audio pin against the system's own filters,
// made by CLSID as a player's graph makes them (Windows only):
//   acm     the ACM wrapper (on Wine, the MPEG Layer-3 codec l3codeca behind it);
//   dmo     the MP3 decoder DMO in the DMO wrapper filter;
//   dsound  the DirectSound renderer;
//   play    the whole file played to its end through the DirectSound renderer, behind the
//           ACM wrapper when the pin does not connect to the renderer itself.
// One line per check on stdout: the filter, "connected" with the subtype and format size of
// the connection, or "refused" / "unavailable" with the result. Exit status 0 when every
// check held, 1 otherwise.
#include "tests/windows/graph_playback.h"
#include "tools/cli/program_setup.h"
#include "tools/cli/wide_text.h"
#include "tools/host/com_session.h"
#include "tools/host/filter_pins.h"
#include "tools/host/module_location.h"
#include "tools/host/splitter_graph.h"
#include "tools/host/splitter_module.h"

#include <dmodshow.h>
#include <dmoreg.h>
#include <wmcodecdsp.h>

#include <cstdio>
#include <string>

namespace {

// Generous for a loaded machine: the files play in real time for a few seconds.
constexpr std::chrono::seconds kPlaybackDeadline{120};

// A system filter, or the result that kept it from being made.
HRESULT MakeFilter(const std::string& check, ComPtr<IBaseFilter>& filter) {
    const CLSID clsid = check == "acm"   ? CLSID_ACMWrapper
                        : check == "dmo" ? CLSID_DMOWrapperFilter
                                         : CLSID_DSoundRender;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void**>(filter.Receive()));
    if (FAILED(hr) || check != "dmo") {
        return hr;
    }
    ComPtr<IDMOWrapperFilter> wrapper;
    hr = filter.As(IID_IDMOWrapperFilter, wrapper);
    return SUCCEEDED(hr) ? wrapper->Init(CLSID_CMP3DecMediaObject, DMOCATEGORY_AUDIO_DECODER) : hr;
}

struct Link {
    ComPtr<IBaseFilter> filter;
    std::string report;
    bool added = false; // in the graph, its input found
    bool connected = false;
};

// Adds the check's filter to `graph` and connects `out` to its input directly.
Link Connect(IGraphBuilder* graph, IPin* out, const std::string& check) {
    Link link;
    HRESULT hr = MakeFilter(check, link.filter);
    if (SUCCEEDED(hr)) {
        hr = graph->AddFilter(link.filter.Get(), ToWide(check).c_str());
    }
    const std::vector<ComPtr<IPin>> inputs =
        SUCCEEDED(hr) ? FilterPins(link.filter.Get(), PINDIR_INPUT) : std::vector<ComPtr<IPin>>{};
    if (FAILED(hr) || inputs.empty()) {
        link.report = "unavailable (" + HresultText(FAILED(hr) ? hr : E_NOINTERFACE) + ")";
        return link;
    }
    link.added = true;
    hr = graph->ConnectDirect(out, inputs.front().Get(), nullptr);
    if (FAILED(hr)) {
        link.report = "refused (" + HresultText(hr) + ")";
        return link;
    }
    AM_MEDIA_TYPE mt{};
    if (SUCCEEDED(out->ConnectionMediaType(&mt))) {
        const CMediaType type(mt);
        link.report = "connected (subtype " + GuidToText(type.subtype) + ", " +
                      std::to_string(type.cbFormat) + "-byte format)";
        FreeMediaType(mt);
    } else {
        link.report = "connected";
    }
    link.connected = true;
    return link;
}

struct AudioGraph {
    SplitterGraph graph;
    ComPtr<IPin> audio;

    bool Open(SplitterModule& module, const std::filesystem::path& file, std::string& reason) {
        if (!graph.Open(module, file, SplitterSettings{}, reason)) {
            return false;
        }
        for (const OutputStream& out : graph.Outputs()) {
            if (out.name == "Audio") {
                audio = out.pin;
            }
        }
        if (!audio) {
            reason = "no Audio pin";
        }
        return static_cast<bool>(audio);
    }
};

bool ConnectCheck(SplitterModule& module, const std::filesystem::path& file,
                  const std::string& check) {
    AudioGraph g;
    std::string reason;
    if (!g.Open(module, file, reason)) {
        std::printf("%s: %s\n", check.c_str(), reason.c_str());
        return false;
    }
    const Link link = Connect(g.graph.Graph().Builder(), g.audio.Get(), check);
    std::printf("%s: %s\n", check.c_str(), link.report.c_str());
    return link.connected;
}

bool PlayCheck(SplitterModule& module, const std::filesystem::path& file) {
    AudioGraph g;
    std::string reason;
    if (!g.Open(module, file, reason)) {
        std::printf("play: %s\n", reason.c_str());
        return false;
    }
    IGraphBuilder* builder = g.graph.Graph().Builder();
    Link renderer = Connect(builder, g.audio.Get(), "dsound");
    std::string route = "splitter -> dsound";
    Link decoder;
    if (renderer.added && !renderer.connected) {
        // The renderer refused the pin: a decoder goes between them.
        builder->RemoveFilter(renderer.filter.Get());
        decoder = Connect(builder, g.audio.Get(), "acm");
        const std::vector<ComPtr<IPin>> outputs =
            decoder.connected ? FilterPins(decoder.filter.Get(), PINDIR_OUTPUT)
                              : std::vector<ComPtr<IPin>>{};
        if (outputs.empty()) {
            std::printf("play: no route to the renderer (acm: %s)\n", decoder.report.c_str());
            return false;
        }
        renderer = Connect(builder, outputs.front().Get(), "dsound");
        route = "splitter -> acm -> dsound";
    }
    if (!renderer.connected) {
        std::printf("play: %s: dsound %s\n", route.c_str(), renderer.report.c_str());
        return false;
    }
    GraphPlayback playback;
    if (!playback.Attach(builder)) {
        std::printf("play: the graph lacks its control interfaces\n");
        return false;
    }
    const bool played = playback.RunToCompletion(kPlaybackDeadline);
    std::printf("play: %s: %s\n", route.c_str(), played ? "played to the end" : "did not complete");
    return played;
}

} // namespace

int main(int argc, char** argv) {
    UseBinaryStandardStreams();
    if (argc < 3) {
        std::fprintf(stderr, "usage: vt_real_decoders FILE acm|dmo|dsound|play...\n");
        return 1;
    }
    ComSession com;
    SplitterModule module;
    std::string reason;
    if (!module.Load(LocateModule(std::nullopt), reason)) {
        std::fprintf(stderr, "vt_real_decoders: %s\n", reason.c_str());
        return 1;
    }
    const std::filesystem::path file = PathFromUtf8(argv[1]);
    bool held = true;
    for (int i = 2; i < argc; ++i) {
        const std::string check = argv[i];
        held =
            (check == "play" ? PlayCheck(module, file) : ConnectCheck(module, file, check)) && held;
    }
    std::fflush(stdout);
    return held ? 0 : 1;
}
