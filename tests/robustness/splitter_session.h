// SplitterSession: the FLV splitter in a graph as a host builds it (an in-memory source,
// the splitter, one sink per output pin), with sinks that keep tallies instead of copies
// of what they receive, so that long runs hold no more memory than the stream in flight.
//
// The session is driven from one application thread; the tallies are written on the pins'
// delivery threads and read under their lock.
#pragma once

#include "flv/flv_format.h"
#include "tests/flv/flv_graph.h"
#include "tests/support/memory_stream_source.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace robustness {

// What one sink has received since the session connected it.
struct SinkTally {
    std::uint64_t samples = 0;
    std::uint64_t bytes = 0;
    std::uint64_t largestSample = 0;
    int endOfStreams = 0;
    int newSegments = 0;
    // Samples that break what every delivered sample keeps: a payload, and a stop time not
    // before the start time.
    std::uint64_t malformed = 0;
};

struct SessionSettings {
    bool thumbnail = false;
    LONG avcAnnexB = 0;
    LONG hevcAnnexB = 0;
    DWORD stallLimitMs = 0; // 0: the splitter's own
    DWORD lateStreamSearchMs = kFlvLateStreamSearchMs;
    LONGLONG lateStreamSearchBytes = kFlvLateStreamSearchBytes;
    double pacing = 0.0; // the sinks render in real time at this many times real speed
};

class SplitterSession {
public:
    SplitterSession() = default;
    ~SplitterSession();
    SplitterSession(const SplitterSession&) = delete;
    SplitterSession& operator=(const SplitterSession&) = delete;

    // Graph, source over `reader` and splitter; the result of connecting the splitter's
    // input (stream discovery). Then a sink on every output pin.
    HRESULT Connect(const ComPtr<CMemoryAsyncReader>& reader, const SessionSettings& settings);
    // Stops, takes the splitter's input and outputs apart, and connects it to a new source
    // over `reader`, with new sinks.
    HRESULT Reconnect(const ComPtr<CMemoryAsyncReader>& reader);

    HRESULT Run();
    HRESULT Pause();
    HRESULT Stop();
    // Stops and releases everything; what the destructor does.
    void Release();
    // Releases the graph and the filters without stopping first: the filters' own
    // destruction must end their threads.
    void Abandon();

    // An absolute seek through `seeking` (the filter's own interface when null).
    HRESULT Seek(REFERENCE_TIME target, IMediaSeeking* seeking = nullptr);
    HRESULT SeekRange(REFERENCE_TIME start, REFERENCE_TIME stop);
    IMediaSeeking* FilterSeeking();
    ComPtr<IMediaSeeking> PinSeeking(std::size_t pin);
    REFERENCE_TIME Duration();
    // The position the filter reports (GetPositions).
    REFERENCE_TIME CurrentPosition();

    // Waits until `condition` holds for every sink's tally (given with the sink's index);
    // false when `limit` passes first or there is no sink.
    bool WaitForEverySink(const std::function<bool(std::size_t, const SinkTally&)>& condition,
                          std::chrono::milliseconds limit);
    // Waits until every sink has seen `count` ends of stream.
    bool WaitForEndOfStreams(int count, std::chrono::milliseconds limit);
    // Waits until every sink has seen one end of stream more than it had in `before`.
    bool WaitForNextEndOfStreams(const std::vector<SinkTally>& before,
                                 std::chrono::milliseconds limit);
    // Waits until the sinks together have received more than `samples` samples.
    bool WaitForSamples(std::uint64_t samples, std::chrono::milliseconds limit);

    std::size_t SinkCount() const;
    std::vector<SinkTally> Tallies() const;
    SinkTally Total() const;
    TestFlvSplitter& Splitter() { return *splitter; }

private:
    HRESULT CreateSplitter(const SessionSettings& settings);
    HRESULT ConnectSource(const ComPtr<CMemoryAsyncReader>& reader);
    HRESULT ConnectSinks();
    double pacing = 0.0; // of the sinks, from the settings
    void Record(std::size_t sink, const SinkEvent& event);

    ComPtr<CFilterGraph> graph;
    ComPtr<IMediaControl> control;
    ComPtr<CMemoryStreamSource> source;
    TestFlvSplitter* splitter = nullptr; // referenced through splitterUnknown
    ComPtr<IUnknown> splitterUnknown;
    std::vector<ComPtr<CSinkFilter>> sinks;

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<SinkTally> tallies; // guarded by mutex
};

// The samples each sink receives when `file`, complete, plays from its start; empty when it
// does not connect or does not end within `limit`.
std::vector<std::uint64_t> SamplesOfAPlayback(const flvtest::Bytes& file,
                                              std::chrono::milliseconds limit);

} // namespace robustness
