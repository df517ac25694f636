// The splitter framework on its own: scripted packets from a test subclass through the
// queues and the delivery threads into null sinks, in one graph.
#include "platform/graph/filter_graph.h"
#include "platform/sdk/graph_interfaces.h"
#include "platform/sdk/media_guids.h"
#include "platform/sink/sink_filter.h"
#include "platform/source/memory_async_reader.h"
#include "platform/win32/sleep.h"
#include "tests/splitter/fake_source_pin.h"
#include "tests/splitter/scripted_splitter.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

// Alternates video and audio in rising time order. In 100 ns units a video packet comes every 40
// ms, with an audio packet an eighth of its size 20 ms later. The last field is true for each
// audio packet and for one video packet in 25, which is once a second.
std::vector<ScriptedPacket> Script(int count, ULONG size) {
    std::vector<ScriptedPacket> packets;
    packets.reserve(static_cast<std::size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
        const REFERENCE_TIME t = REFERENCE_TIME{i} * 400'000;
        packets.push_back({CScriptedSplitter::kVideoTrack, t, t + 1, size, i % 25 == 0});
        packets.push_back(
            {CScriptedSplitter::kAudioTrack, t + 200'000, t + 200'001, size / 8, true});
    }
    return packets;
}

// Each iteration builds a new graph and plays the script to its end. The setup is timed too, but
// is spread over 40000 packets.
void ScriptedThroughput(benchmark::State& state) {
    const int count = 20000;
    const auto size = static_cast<ULONG>(state.range(0));
    const std::vector<ScriptedStream> streams = {
        {CScriptedSplitter::kVideoTrack, MEDIATYPE_Video, WIDE("Video"), 0},
        {CScriptedSplitter::kAudioTrack, MEDIATYPE_Audio, WIDE("Audio"), 0}};
    std::int64_t packets = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        // The LL suffix matters: 20000 * 400000 is 8000000000, too large for a 32-bit int.
        auto splitter = CScriptedSplitter::Create(streams, Script(count, size), count * 400'000LL);
        // These bytes only back the input connection; the packets come from the script.
        auto reader = CMemoryAsyncReader::Create(std::vector<BYTE>(16, 0));
        auto source = CFakeSourcePin::Create(reader.Get());
        const CMediaType stream(MEDIATYPE_Stream);
        if (FAILED(splitter->Input()->ReceiveConnection(source.Get(), &stream))) {
            std::abort();
        }
        ComPtr<CFilterGraph> graph;
        if (FAILED(CFilterGraph::Create(graph))) {
            std::abort();
        }
        graph->AddFilter(splitter.Get(), WIDE("Scripted"));
        // The sinks' callbacks update these counters from the delivery threads while this thread
        // polls, hence the atomics. They are captured by reference, so no callback may run after
        // the iteration's scope ends.
        std::atomic<int> ends{0};
        std::atomic<std::int64_t> delivered{0}, deliveredBytes{0};
        std::vector<ComPtr<CSinkFilter>> sinks;
        // One sink per entry of `streams`; this count and the `ends < 2` wait below must change
        // with it.
        for (int i = 0; i < 2; ++i) {
            ComPtr<CSinkFilter> sink;
            const HRESULT created = CSinkFilter::Create(sink, [&](const SinkEvent& e) {
                if (e.kind == SinkEventKind::kSample) {
                    ++delivered;
                    deliveredBytes += static_cast<std::int64_t>(e.payload.size());
                } else if (e.kind == SinkEventKind::kEndOfStream) {
                    ++ends;
                }
            });
            if (FAILED(created)) {
                std::abort();
            }
            graph->AddFilter(sink.Get(), WIDE("Sink"));
            graph->ConnectDirect(splitter->OutputPin(i), &sink->InputPin(), nullptr);
            sinks.push_back(std::move(sink));
        }
        ComPtr<IMediaControl> control;
        graph.As(IID_IMediaControl, control);
        control->Run();
        // The totals are complete only once both sinks have seen the end of their stream; stopping
        // earlier could leave packets undelivered.
        while (ends < 2) {
            Sleep(1);
        }
        control->Stop();
        packets += delivered;
        bytes += deliveredBytes;
        // The input was connected by hand, not through the graph, so it is also disconnected by
        // hand.
        splitter->Input()->Disconnect();
    }
    state.SetBytesProcessed(bytes);
    state.counters["packets/s"] =
        benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate);
}
// Real time is the measure because the work happens on other threads while this one mostly sleeps;
// its own CPU time would make the rates far too high.
BENCHMARK(ScriptedThroughput)->Arg(256)->Arg(16384)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
