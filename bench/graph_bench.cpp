// The FLV splitter in a whole graph (file source, splitter, null sinks) on a large generated
// H.264 + AAC file: playback throughput, the time to connect (discovery), and the time from
// a seek request to the first sample after it, with and without a keyframe index.
#include "flv/flv_splitter.h"
#include "platform/graph/filter_graph.h"
#include "platform/sdk/graph_interfaces.h"
#include "platform/sdk/reference_time_units.h"
#include "platform/sink/sink_filter.h"
#include "platform/source/async_file_source.h"
#include "platform/win32/sleep.h"
#include "tests/support/flv_builder.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

constexpr int kFrames = 3000;              // 2 minutes at 25 fps
constexpr std::size_t kFrameBytes = 20000; // about 4 Mbit/s

// Writes one benchmark file to the temporary directory and returns its path. With an index, the
// first pass writes empty arrays and collects 60 keyframes (3000 frames, one in 50); the second
// has arrays of the final length but outdated positions; the third has both right. This works
// because an AMF0 number takes the same space whatever its value. Without an index, the passes
// produce the same file.
std::filesystem::path WriteLargeFile(bool withIndex) {
    namespace amf = flvtest::amf;
    const flvtest::Bytes sps = {0x67, 0x42, 0x00, 0x1E, 0xF4, 0x05, 0x01, 0xE8, 0x80};
    const flvtest::Bytes pps = {0x68, 0xCE, 0x38, 0x80};
    std::vector<double> times, positions;
    flvtest::Bytes file;
    // The index's size moves the keyframes behind it: the first pass learns how many there
    // are, the second where they land behind a script tag of that size, the third writes
    // the index with those positions.
    for (int pass = 0; pass < 3; ++pass) {
        flvtest::FlvBuilder b;
        std::vector<amf::Property> meta = {{"duration", amf::Number(kFrames * 0.04)}};
        if (withIndex) {
            meta.push_back(
                {"keyframes", amf::Object({{"times", amf::NumberArray(times)},
                                           {"filepositions", amf::NumberArray(positions)}})});
        }
        b.Script("onMetaData", meta);
        b.NalVideo(0, kFlvFrameKey, kFlvCodecAvc, kFlvAvcSequenceHeader, 0,
                   flvtest::AvcDecoderConfig({sps}, {pps}));
        b.Audio(0, kFlvSoundAac, 3, 1, 1, flvtest::Bytes{kFlvAacSequenceHeader, 0x12, 0x10});
        std::vector<double> newTimes, newPositions;
        // One buffer serves every frame; only its first five bytes are rewritten.
        flvtest::Bytes frame(kFrameBytes, 0x5A);
        std::uint32_t audioMs = 0;
        for (int i = 0; i < kFrames; ++i) {
            const auto t = static_cast<std::uint32_t>(40 * i);
            const bool key = i % 50 == 0;
            // The byte after the 4-byte length is the first of the NAL unit itself, and it differs
            // between key and inter frames.
            frame[4] = key ? 0x65 : 0x41;
            frame[0] = 0;
            // Big-endian length of what follows the prefix: 20000 - 4 = 19996 is 0x4E1C, stored as
            // 00 00 4E 1C.
            frame[1] = static_cast<std::uint8_t>((kFrameBytes - 4) >> 16);
            frame[2] = static_cast<std::uint8_t>((kFrameBytes - 4) >> 8);
            frame[3] = static_cast<std::uint8_t>(kFrameBytes - 4);
            const std::size_t at = b.NalVideo(t, key ? kFlvFrameKey : kFlvFrameInter, kFlvCodecAvc,
                                              kFlvAvcNalu, 0, frame);
            if (key) {
                newTimes.push_back(t / 1000.0);
                newPositions.push_back(static_cast<double>(at + 4));
            }
            // Audio runs up to 40 ms ahead of the video, which interleaves the streams. `audioMs`
            // carries over between frames: frame 0 is followed by audio at 0 and 23, frame 1 by
            // audio at 46 and 69.
            for (; audioMs <= t + 40; audioMs += 23) {
                b.Audio(audioMs, kFlvSoundAac, 3, 1, 1, flvtest::Bytes(300, 0x21));
            }
        }
        times = std::move(newTimes);
        positions = std::move(newPositions);
        file = b.Build();
    }
    const auto path = std::filesystem::temp_directory_path() /
                      (withIndex ? "vt_graph_bench_index.flv" : "vt_graph_bench.flv");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    return path;
}

// The first call generates both files, whichever is asked for, so the benchmarks call this before
// their timed loops.
const std::filesystem::path& LargeFile(bool withIndex) {
    static const auto plain = WriteLargeFile(false);
    static const auto indexed = WriteLargeFile(true);
    return withIndex ? indexed : plain;
}

// One graph for one file: the constructor connects source and splitter, and ConnectSinks then adds
// a sink per output pin. The sink callbacks capture `this` and update the counters, which are
// atomic because the benchmark thread polls them during playback.
struct Graph {
    ComPtr<CFilterGraph> graph;
    ComPtr<IUnknown> splitterUnknown;
    CFLVSplitter* splitter = nullptr;
    std::vector<ComPtr<CSinkFilter>> sinks;
    std::atomic<std::int64_t> bytes{0};
    std::atomic<int> samples{0};
    std::atomic<int> endOfStreams{0};

    explicit Graph(const std::filesystem::path& path) {
        ComPtr<CAsyncFileSource> source;
        if (FAILED(CFilterGraph::Create(graph)) || FAILED(CAsyncFileSource::Create(source))) {
            std::abort();
        }
        const std::u16string text = path.u16string();
        // Copied unit by unit because WCHAR and char16_t are distinct types.
        const std::basic_string<WCHAR> name(text.begin(), text.end());
        source->Load(name.c_str(), nullptr);
        graph->AddFilter(source.Get(), WIDE("Source"));
        HRESULT hr = S_OK;
        CUnknown* created = CFLVSplitter::CreateInstance(nullptr, &hr);
        splitter = static_cast<CFLVSplitter*>(created);
        splitterUnknown = ComPtr<IUnknown>(splitter->GetOwner());
        graph->AddFilter(splitter, WIDE("Splitter"));
        // The input pin is the splitter's last one; ConnectSinks relies on the same order.
        if (FAILED(graph->ConnectDirect(source->GetPin(0),
                                        splitter->GetPin(splitter->GetPinCount() - 1), nullptr))) {
            std::abort();
        }
    }

    void ConnectSinks() {
        // Stops short of the last pin, the input: with three pins, 0 and 1 get sinks.
        for (int i = 0; i + 1 < splitter->GetPinCount(); ++i) {
            ComPtr<CSinkFilter> sink;
            const HRESULT created = CSinkFilter::Create(sink, [this](const SinkEvent& e) {
                if (e.kind == SinkEventKind::kSample) {
                    bytes += static_cast<std::int64_t>(e.payload.size());
                    ++samples;
                } else if (e.kind == SinkEventKind::kEndOfStream) {
                    ++endOfStreams;
                }
            });
            if (FAILED(created)) {
                std::abort();
            }
            graph->AddFilter(sink.Get(), WIDE("Sink"));
            graph->ConnectDirect(splitter->GetPin(i), &sink->InputPin(), nullptr);
            sinks.push_back(std::move(sink));
        }
    }

    IMediaControl* Control() {
        IMediaControl* control = nullptr;
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        control->Release(); // the graph keeps its own reference
        return control;
    }

    // Stops the graph before the members are destroyed, since the sink callbacks still refer to
    // the counters.
    ~Graph() { Control()->Stop(); }
};

// Each iteration times a whole graph's life: building, connecting, playing to the end and tearing
// down.
void WholePlayback(benchmark::State& state) {
    const auto& path = LargeFile(false);
    std::int64_t bytes = 0;
    std::int64_t samples = 0;
    for (auto _ : state) {
        Graph g(path);
        g.ConnectSinks();
        g.Control()->Run();
        // One end of stream is expected from each of the two streams, video and audio.
        while (g.endOfStreams < 2) {
            Sleep(1);
        }
        g.Control()->Stop();
        bytes += g.bytes;
        samples += g.samples;
    }
    state.SetBytesProcessed(bytes);
    state.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}
// Wall-clock time is used because this thread mostly sleeps while the graph works, so its CPU time
// would say little.
BENCHMARK(WholePlayback)->Unit(benchmark::kMillisecond)->UseRealTime();

// Times building and tearing down a graph without sinks, which never runs. Argument 0 picks the
// plain file, 1 the indexed one.
void ConnectDiscovery(benchmark::State& state) {
    const auto& path = LargeFile(state.range(0) != 0);
    for (auto _ : state) {
        Graph g(path);
        benchmark::DoNotOptimize(g.splitter);
    }
}
BENCHMARK(ConnectDiscovery)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One graph keeps running across all iterations, so only the seek and the wait for a sample are
// timed.
void SeekToFirstSample(benchmark::State& state) {
    Graph g(LargeFile(state.range(0) != 0));
    g.ConnectSinks();
    g.Control()->Run();
    REFERENCE_TIME target = 17'000 * kReferenceTimePerMs;
    for (auto _ : state) {
        // Taken before the seek, so that a sample delivered before SetPositions returns still ends
        // the wait.
        const int before = g.samples;
        // Steps through the file 7 s at a time and wraps: 17 s leads to 24, 31 and so on to 94,
        // 101, then 8. Targets stay below 107 s, inside the 120 s file.
        target = target % (100'000 * kReferenceTimePerMs) + 7'000 * kReferenceTimePerMs;
        IMediaSeeking* seeking = static_cast<IMediaSeeking*>(g.splitter);
        seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr,
                              AM_SEEKING_NoPositioning);
        // After 10 s without a sample the benchmark reports an error instead of waiting forever.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (g.samples == before) {
            if (std::chrono::steady_clock::now() > deadline) {
                state.SkipWithError("no sample after the seek");
                return;
            }
            // Yields without a fixed delay, as a 1 ms sleep would distort a result given in
            // microseconds.
            Sleep(0);
        }
    }
}
BENCHMARK(SeekToFirstSample)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
