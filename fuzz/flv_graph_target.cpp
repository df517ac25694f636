// The FLV splitter as a host drives it: a graph of an in-memory source, the splitter and one
// sink per output pin; play to the end, then seek a few times, each seek played to its end.
//
// Input: a plan of kFlvGraphPlanBytes bytes, then the FLV file.
//   byte 0: bit 0 thumbnail mode, bit 1 H.264 start codes, bit 2 HEVC start codes, bit 3 arm
//           the keyframe seek before every seek, bit 4 a stop position for the first
//           segment, bit 5 playback rate 2, bits 6-7 the number of seeks (0 to 3);
//   bytes 1-3: the seek targets in 128ths of the duration (so up to twice the duration), or
//           in seconds when the file has no duration; byte 3 also places the stop position;
//   byte 4: bit 0 seek through the first output pin instead of the filter, bit 1 then
//           connect the input again (a second discovery) and play once more.
#include "fuzz/fuzz_targets.h"

#include "flv/flv_splitter.h"
#include "platform/graph/filter_graph.h"
#include "platform/sdk/graph_interfaces.h"
#include "platform/sdk/reference_time_units.h"
#include "platform/sink/sink_filter.h"
#include "platform/source/memory_async_reader.h"
#include "tests/support/memory_stream_source.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace {

// Far beyond what any input of the fuzzing sizes needs: a stream that has not ended by then
// never will, and that is a fault to report.
constexpr auto kEndOfStreamDeadline = std::chrono::seconds(60);
constexpr int kMaxSeeks = 3;

struct GraphPlan {
    bool thumbnail = false;
    LONG avcAnnexB = 0;
    LONG hevcAnnexB = 0;
    bool keyframeSeek = false;
    bool stopPosition = false;
    double rate = 1.0;
    int seeks = 0;
    std::array<std::uint8_t, kMaxSeeks> targets{};
    bool pinSeeking = false;
    bool reconnect = false;
};

GraphPlan ReadPlan(std::span<const std::uint8_t, kFlvGraphPlanBytes> bytes) {
    const std::uint8_t flags = bytes[0];
    GraphPlan plan;
    plan.thumbnail = (flags & 0x01) != 0;
    plan.avcAnnexB = (flags >> 1) & 1;
    plan.hevcAnnexB = (flags >> 2) & 1;
    plan.keyframeSeek = (flags & 0x08) != 0;
    plan.stopPosition = (flags & 0x10) != 0;
    plan.rate = (flags & 0x20) != 0 ? 2.0 : 1.0;
    plan.seeks = flags >> 6;
    for (int i = 0; i < kMaxSeeks; ++i) {
        plan.targets[static_cast<std::size_t>(i)] = bytes[static_cast<std::size_t>(i) + 1];
    }
    plan.pinSeeking = (bytes[4] & 0x01) != 0;
    plan.reconnect = (bytes[4] & 0x02) != 0;
    return plan;
}

REFERENCE_TIME TargetTime(std::uint8_t fraction, REFERENCE_TIME duration) {
    if (duration <= 0) {
        return fraction * kReferenceTimePerSecond;
    }
    // Durations come from the file: scale in floating point so that no product overflows.
    return static_cast<REFERENCE_TIME>(static_cast<double>(duration) * fraction / 128.0);
}

// Ends of stream seen by each sink, shared with the sinks' delivery threads.
class EndOfStreamCounter {
public:
    explicit EndOfStreamCounter(std::size_t sinks) : counts(sinks, 0) {}

    void Count(std::size_t sink) {
        std::lock_guard lock(mutex);
        ++counts[sink];
        changed.notify_all();
    }

    // Waits until every sink has seen `expected` ends of stream; false past the deadline.
    bool WaitFor(int expected) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kEndOfStreamDeadline, [&] {
            for (const int count : counts) {
                if (count < expected) {
                    return false;
                }
            }
            return true;
        });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> counts;
};

// One graph for one input. Members are released in reverse order: the sinks and filters
// before the graph, and the counter their callbacks use after all of them.
class GraphSession {
public:
    ~GraphSession() {
        if (control) {
            control->Stop();
        }
    }

    HRESULT Build(std::vector<BYTE> file, const GraphPlan& plan) {
        HRESULT hr = CFilterGraph::Create(graph);
        if (SUCCEEDED(hr)) {
            hr = graph.As(IID_IMediaControl, control);
        }
        if (SUCCEEDED(hr)) {
            hr = CMemoryStreamSource::Create(CMemoryAsyncReader::Create(std::move(file)), source);
        }
        if (SUCCEEDED(hr)) {
            hr = graph->AddFilter(source.Get(), WIDE("Source"));
        }
        if (SUCCEEDED(hr)) {
            hr = CreateSplitter(plan);
        }
        if (SUCCEEDED(hr)) {
            hr = graph->AddFilter(splitter, WIDE("FLV Splitter"));
        }
        if (SUCCEEDED(hr)) {
            hr = graph->ConnectDirect(source->GetPin(0), InputPin(), nullptr);
        }
        if (SUCCEEDED(hr)) {
            hr = ConnectSinks();
        }
        return hr;
    }

    // Plays the first segment and each seek to its end.
    void Play(const GraphPlan& plan) {
        ComPtr<IMediaSeeking> seeking(static_cast<IMediaSeeking*>(splitter));
        if (plan.pinSeeking) {
            splitter->GetPin(0)->QueryInterface(IID_IMediaSeeking,
                                                reinterpret_cast<void**>(seeking.Receive()));
        }
        if (!seeking) {
            return;
        }
        LONGLONG duration = 0;
        seeking->GetDuration(&duration);
        seeking->SetRate(plan.rate);
        if (plan.stopPosition) {
            LONGLONG start = 0;
            LONGLONG stop = TargetTime(plan.targets[kMaxSeeks - 1], duration);
            seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                  AM_SEEKING_AbsolutePositioning);
        }
        if (FAILED(control->Run())) {
            return;
        }
        int segments = 1;
        ExpectEndOfStream(segments);
        for (int i = 0; i < plan.seeks; ++i) {
            if (plan.keyframeSeek) {
                splitter->SetSeekingProperty(1);
            }
            LONGLONG target = TargetTime(plan.targets[static_cast<std::size_t>(i)], duration);
            // A seek to where the last packet left the position changes nothing: no segment.
            LONGLONG current = 0;
            splitter->GetPositions(&current, nullptr);
            if (target == current) {
                continue;
            }
            seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr,
                                  AM_SEEKING_NoPositioning);
            ExpectEndOfStream(++segments);
        }
        control->Stop();
    }

    // Disconnects the input, which retires the output pins, connects it again and plays the
    // new outputs to their end.
    void Replay() {
        graph->Disconnect(source->GetPin(0));
        graph->Disconnect(InputPin());
        if (FAILED(graph->ConnectDirect(source->GetPin(0), InputPin(), nullptr)) ||
            FAILED(ConnectSinks()) || FAILED(control->Run())) {
            return;
        }
        ExpectEndOfStream(1);
        control->Stop();
    }

private:
    CBasePin* InputPin() { return splitter->GetPin(splitter->GetPinCount() - 1); }

    HRESULT CreateSplitter(const GraphPlan& plan) {
        HRESULT hr = S_OK;
        CUnknown* created = CFLVSplitter::CreateInstance(nullptr, &hr);
        if (!created) {
            return hr;
        }
        splitterUnknown = ComPtr<IUnknown>(created->GetOwner());
        if (FAILED(hr)) {
            return hr;
        }
        splitter = static_cast<CFLVSplitter*>(created);
        if (plan.thumbnail) {
            splitter->SetThumbnailMode(TRUE);
        }
        LONG value = plan.avcAnnexB;
        splitter->SetParameter(kBackdoorAvcAnnexB, &value);
        value = plan.hevcAnnexB;
        splitter->SetParameter(kBackdoorHevcAnnexB, &value);
        return S_OK;
    }

    HRESULT ConnectSinks() {
        const int outputs = splitter->GetPinCount() - 1;
        counters.push_back(std::make_unique<EndOfStreamCounter>(static_cast<std::size_t>(outputs)));
        for (int i = 0; i < outputs; ++i) {
            EndOfStreamCounter* ends = counters.back().get();
            const auto index = static_cast<std::size_t>(i);
            ComPtr<CSinkFilter> sink;
            HRESULT hr = CSinkFilter::Create(sink, [ends, index](const SinkEvent& event) {
                if (event.kind == SinkEventKind::kEndOfStream) {
                    ends->Count(index);
                }
            });
            if (SUCCEEDED(hr)) {
                hr = graph->AddFilter(sink.Get(), WIDE("Sink"));
            }
            if (SUCCEEDED(hr)) {
                hr = graph->ConnectDirect(splitter->GetPin(i), &sink->InputPin(), nullptr);
            }
            if (FAILED(hr)) {
                return hr;
            }
            sinks.push_back(std::move(sink));
        }
        return S_OK;
    }

    void ExpectEndOfStream(int segments) {
        if (!counters.back()->WaitFor(segments)) {
            std::fprintf(stderr, "flv_graph: segment %d never ended\n", segments);
            std::abort();
        }
    }

    // One per connection of the input: the counter of the current sinks is the last.
    std::vector<std::unique_ptr<EndOfStreamCounter>> counters;
    ComPtr<CFilterGraph> graph;
    ComPtr<IMediaControl> control;
    ComPtr<CMemoryStreamSource> source;
    ComPtr<IUnknown> splitterUnknown;
    CFLVSplitter* splitter = nullptr; // referenced through splitterUnknown
    std::vector<ComPtr<CSinkFilter>> sinks;
};

} // namespace

int FuzzFlvGraph(const std::uint8_t* data, std::size_t size) {
    if (size < kFlvGraphPlanBytes) {
        return 0;
    }
    const GraphPlan plan =
        ReadPlan(std::span<const std::uint8_t, kFlvGraphPlanBytes>(data, kFlvGraphPlanBytes));
    GraphSession session;
    if (SUCCEEDED(session.Build({data + kFlvGraphPlanBytes, data + size}, plan))) {
        session.Play(plan);
        if (plan.reconnect) {
            session.Replay();
        }
    }
    return 0;
}
