// The FLV splitter as a host drives it: a graph of an in-memory source, the splitter and one
// sink per output pin; play to the end, then seek a few times, each seek played to its end.
//
// Input: the plan of fuzz/flv_plan.h, then the FLV file.
#include "fuzz/flv_plan.h"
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
#include <optional>
#include <span>
#include <vector>

namespace {

// Far beyond what any input of the fuzzing sizes needs: a stream that has not ended by then
// never will, and that is a fault to report.
constexpr auto kEndOfStreamDeadline = std::chrono::seconds(60);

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

    HRESULT Build(std::vector<BYTE> file, const FlvPlan& plan) {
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
    void Play(const FlvPlan& plan) {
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
            LONGLONG stop = PlanTargetTime(plan.targets[kFlvPlanMaxSeeks - 1], duration);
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
            LONGLONG target = PlanTargetTime(plan.targets[static_cast<std::size_t>(i)], duration);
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

    HRESULT CreateSplitter(const FlvPlan& plan) {
        HRESULT hr = S_OK;
        splitter = CreatePlannedSplitter(plan, splitterUnknown, hr);
        return splitter ? S_OK : hr;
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
    const std::optional<FlvPlan> planned = ReadFlvPlan(data, size);
    if (!planned) {
        return 0;
    }
    const FlvPlan& plan = *planned;
    GraphSession session;
    if (SUCCEEDED(session.Build({data + kFlvPlanBytes, data + size}, plan))) {
        session.Play(plan);
        if (plan.reconnect) {
            session.Replay();
        }
    }
    return 0;
}
