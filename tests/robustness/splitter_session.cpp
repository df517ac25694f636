// The FLV splitter in a graph as a host builds it, for the robustness tests.
#include "tests/robustness/splitter_session.h"

#include "platform/sdk/graph_interfaces.h"
#include "splitter/private_interfaces.h"

#include <numeric>

namespace robustness {

SplitterSession::~SplitterSession() {
    Release();
}

// Each step runs only if the one before succeeded, and the first failure is returned with whatever
// was built left in place for Release to take down. The splitter has to be in the graph before its
// input is connected, and the sinks come last because their number is read from the pins the
// splitter has once the source is connected.
HRESULT SplitterSession::Connect(const ComPtr<CMemoryAsyncReader>& reader,
                                 const SessionSettings& settings) {
    HRESULT hr = CFilterGraph::Create(graph);
    if (SUCCEEDED(hr)) {
        hr = graph.As(IID_IMediaControl, control);
    }
    if (SUCCEEDED(hr)) {
        hr = CreateSplitter(settings);
    }
    if (SUCCEEDED(hr)) {
        hr = graph->AddFilter(splitter, WIDE("FLV Splitter"));
    }
    if (SUCCEEDED(hr)) {
        hr = ConnectSource(reader);
    }
    if (SUCCEEDED(hr)) {
        hr = ConnectSinks();
    }
    return hr;
}

HRESULT SplitterSession::CreateSplitter(const SessionSettings& settings) {
    HRESULT hr = S_OK;
    // The constructor reports through hr. The owning reference is taken before hr is looked at, so
    // a splitter that failed to construct is still released through splitterUnknown.
    splitter = new TestFlvSplitter(nullptr, &hr);
    splitterUnknown = ComPtr<IUnknown>(splitter->GetOwner());
    if (FAILED(hr)) {
        return hr;
    }
    if (settings.thumbnail) {
        splitter->SetThumbnailMode(TRUE);
    }
    if (settings.stallLimitMs != 0) {
        splitter->SetStallLimit(settings.stallLimitMs);
    }
    // The search bounds must be in place before ConnectSource, since stream discovery runs while
    // the input is being connected.
    splitter->SetLateStreamSearch(settings.lateStreamSearchMs, settings.lateStreamSearchBytes);
    // Kept for ConnectSinks, which creates the sinks later and again on each Reconnect.
    pacing = settings.pacing;
    LONG value = settings.avcAnnexB;
    splitter->SetParameter(kBackdoorAvcAnnexB, &value);
    value = settings.hevcAnnexB;
    splitter->SetParameter(kBackdoorHevcAnnexB, &value);
    return S_OK;
}

HRESULT SplitterSession::ConnectSource(const ComPtr<CMemoryAsyncReader>& reader) {
    HRESULT hr = CMemoryStreamSource::Create(reader, source);
    if (SUCCEEDED(hr)) {
        hr = graph->AddFilter(source.Get(), WIDE("Source"));
    }
    if (FAILED(hr)) {
        return hr;
    }
    // The input is the last pin, behind the outputs: with two outputs the count is 3 and the input
    // has index 2.
    CBasePin* input = splitter->GetPin(splitter->GetPinCount() - 1);
    return graph->ConnectDirect(source->GetPin(0), input, nullptr);
}

HRESULT SplitterSession::ConnectSinks() {
    const int outputs = splitter->GetPinCount() - 1;
    {
        // The tallies are sized and zeroed before a sink exists, so the first event already finds
        // its slot. After a Reconnect the counts start from zero again.
        std::lock_guard lock(mutex);
        tallies.assign(static_cast<std::size_t>(outputs), SinkTally{});
    }
    for (int i = 0; i < outputs; ++i) {
        const auto index = static_cast<std::size_t>(i);
        ComPtr<CSinkFilter> sink;
        HRESULT hr =
            CSinkFilter::Create(sink, [this, index](const SinkEvent& e) { Record(index, e); });
        if (SUCCEEDED(hr)) {
            sink->SetPacing(pacing);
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

// The splitter object is kept, and with it the settings given to Connect; only the source and the
// sinks are replaced.
HRESULT SplitterSession::Reconnect(const ComPtr<CMemoryAsyncReader>& reader) {
    Stop();
    for (auto& sink : sinks) {
        // Silenced first, so that nothing the old sink still reports lands in the tallies of the
        // new one with the same index.
        sink->SetCallback({});
        graph->RemoveFilter(sink.Get()); // disconnects the sink's pin from the splitter
    }
    sinks.clear();
    CBasePin* input = splitter->GetPin(splitter->GetPinCount() - 1);
    // Disconnecting a pin in a filter graph leaves its peer connected, so both ends need their own
    // call.
    graph->Disconnect(input);
    graph->Disconnect(source->GetPin(0));
    graph->RemoveFilter(source.Get());
    source.Reset();
    const HRESULT hr = ConnectSource(reader);
    return FAILED(hr) ? hr : ConnectSinks();
}

void SplitterSession::Record(std::size_t index, const SinkEvent& event) {
    std::lock_guard lock(mutex);
    // Events for an index the current tallies lack are dropped, as when two outputs have become
    // one.
    if (index >= tallies.size()) {
        return;
    }
    SinkTally& tally = tallies[index];
    switch (event.kind) {
    case SinkEventKind::kSample: {
        const auto size = static_cast<std::uint64_t>(event.payload.size());
        ++tally.samples;
        tally.bytes += size;
        tally.largestSample = std::max(tally.largestSample, size);
        // Times are compared only when the sample has both. A stop equal to the start passes; a
        // start of 400 with a stop of 399 counts as malformed.
        if (size == 0 || (event.hasStart && event.hasStop && event.stop < event.start)) {
            ++tally.malformed;
        }
        break;
    }
    case SinkEventKind::kEndOfStream:
        ++tally.endOfStreams;
        break;
    case SinkEventKind::kNewSegment:
        ++tally.newSegments;
        break;
    default:
        break;
    }
    // Wakes every waiter, since each may wait for a different condition and checks its own again.
    changed.notify_all();
}

HRESULT SplitterSession::Run() {
    return control ? control->Run() : E_UNEXPECTED;
}

HRESULT SplitterSession::Pause() {
    return control ? control->Pause() : E_UNEXPECTED;
}

// Without a graph this only returns E_UNEXPECTED, so Release may be called before Connect or
// twice, as happens when the destructor follows an explicit Release.
HRESULT SplitterSession::Stop() {
    return control ? control->Stop() : E_UNEXPECTED;
}

void SplitterSession::Release() {
    Stop();
    Abandon();
}

void SplitterSession::Abandon() {
    // The callbacks capture this session, and without a prior Stop the delivery threads may still
    // be running, so they are cut off before anything is released.
    for (auto& sink : sinks) {
        sink->SetCallback({});
    }
    sinks.clear();
    control.Reset();
    splitterUnknown.Reset();
    splitter = nullptr;
    source.Reset();
    graph.Reset();
}

// The pointer is borrowed: no reference is added, and it is good only until Release or Abandon.
IMediaSeeking* SplitterSession::FilterSeeking() {
    return static_cast<IMediaSeeking*>(splitter);
}

// Empty when there is no such pin or it lacks the interface; Seek given that null goes through the
// filter instead.
ComPtr<IMediaSeeking> SplitterSession::PinSeeking(std::size_t pin) {
    ComPtr<IMediaSeeking> seeking;
    if (CBasePin* output = splitter->GetPin(static_cast<int>(pin))) {
        output->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking.Receive()));
    }
    return seeking;
}

HRESULT SplitterSession::Seek(REFERENCE_TIME target, IMediaSeeking* seeking) {
    if (!seeking) {
        seeking = FilterSeeking();
    }
    // NoPositioning leaves the stop position as it was.
    return seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr,
                                 AM_SEEKING_NoPositioning);
}

HRESULT SplitterSession::SeekRange(REFERENCE_TIME start, REFERENCE_TIME stop) {
    return FilterSeeking()->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                         AM_SEEKING_AbsolutePositioning);
}

REFERENCE_TIME SplitterSession::Duration() {
    LONGLONG duration = 0;
    FilterSeeking()->GetDuration(&duration);
    return duration;
}

REFERENCE_TIME SplitterSession::CurrentPosition() {
    LONGLONG current = 0;
    FilterSeeking()->GetPositions(&current, nullptr);
    return current;
}

// The condition runs with the mutex held, so it must not call SinkCount, Tallies or Total, which
// lock it too. It is tested before the first wait, so one that already holds returns at once.
bool SplitterSession::WaitForEverySink(
    const std::function<bool(std::size_t, const SinkTally&)>& condition,
    std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] {
        for (std::size_t i = 0; i < tallies.size(); ++i) {
            if (!condition(i, tallies[i])) {
                return false;
            }
        }
        return !tallies.empty();
    });
}

// Ends are counted since the sinks were connected, not per call: after a playback and two seeks,
// each played out, the count to wait for is 3.
bool SplitterSession::WaitForEndOfStreams(int count, std::chrono::milliseconds limit) {
    return WaitForEverySink(
        [count](std::size_t, const SinkTally& t) { return t.endOfStreams >= count; }, limit);
}

bool SplitterSession::WaitForNextEndOfStreams(const std::vector<SinkTally>& before,
                                              std::chrono::milliseconds limit) {
    return WaitForEverySink(
        [&](std::size_t i, const SinkTally& t) {
            // The snapshot must be taken before the action that leads to the next end, or that end
            // is already in it and the wait runs out. A sink the snapshot lacks never satisfies
            // the condition.
            return i < before.size() && t.endOfStreams > before[i].endOfStreams;
        },
        limit);
}

bool SplitterSession::WaitForSamples(std::uint64_t samples, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] {
        std::uint64_t total = 0;
        for (const SinkTally& t : tallies) {
            total += t.samples;
        }
        // Strictly more: 0 waits for the first sample on whichever sink, 100 for the 101st in all.
        return total > samples;
    });
}

std::size_t SplitterSession::SinkCount() const {
    std::lock_guard lock(mutex);
    return tallies.size();
}

std::vector<SinkTally> SplitterSession::Tallies() const {
    std::lock_guard lock(mutex);
    return tallies;
}

// Counts are added up over the sinks, so one end of stream on each of two sinks gives 2; only
// largestSample is a maximum.
SinkTally SplitterSession::Total() const {
    std::lock_guard lock(mutex);
    SinkTally total;
    for (const SinkTally& t : tallies) {
        total.samples += t.samples;
        total.bytes += t.bytes;
        total.largestSample = std::max(total.largestSample, t.largestSample);
        total.endOfStreams += t.endOfStreams;
        total.newSegments += t.newSegments;
        total.malformed += t.malformed;
    }
    return total;
}

std::vector<std::uint64_t> SamplesOfAPlayback(const flvtest::Bytes& file,
                                              std::chrono::milliseconds limit) {
    SplitterSession session;
    if (FAILED(session.Connect(CMemoryAsyncReader::Create(file), {})) || FAILED(session.Run()) ||
        !session.WaitForEndOfStreams(1, limit)) {
        return {};
    }
    // Stopped before the tallies are read, so that the counts are final.
    session.Stop();
    std::vector<std::uint64_t> samples;
    for (const SinkTally& t : session.Tallies()) {
        samples.push_back(t.samples);
    }
    return samples;
}

} // namespace robustness
