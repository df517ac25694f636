// The renderer-like test sink that records what its input pin receives.
#include "test_sink.h"

#include "capped_allocator.h"
#include "tests/support/wait_until.h"

#include <algorithm>

namespace {

// Records what reaches the input pin and lets a test hold, refuse or fail deliveries. The pin's
// methods run on the caller's thread; samples go through OnSample and other events through Record,
// and both append to one list under `mutex` and notify `changed`. Tests copy that list or wait on
// it from their own threads. A Receive held in OnSample leaves when blocking is switched off,
// which records its sample, or when the release generation moves on, which drops it. This counter
// runs across sinks, so events of different sinks can be put in order.
std::atomic<int> eventSequence{0};

constexpr CLSID kTestSinkClsid = {
    0x5A1E3C2B, 0x0D4F, 0x4E61, {0x9B, 0x7A, 0x21, 0x3C, 0x4D, 0x5E, 0x6F, 0x70}};

} // namespace

TestSinkEvent First(const std::vector<TestSinkEvent>& events, TestSinkEvent::Kind kind) {
    const auto found = std::find_if(events.begin(), events.end(),
                                    [kind](const TestSinkEvent& e) { return e.kind == kind; });
    return found == events.end() ? TestSinkEvent{} : *found;
}

CTestSinkPin::CTestSinkPin(CTestSink* sink, CCritSec* lock)
    : CBaseInputPin("CTestSinkPin", sink, lock, nullptr, WIDE("In")), sink(sink) {}

HRESULT CTestSinkPin::CheckMediaType(const CMediaType* type) {
    return type ? S_OK : E_POINTER;
}

STDMETHODIMP CTestSinkPin::Receive(IMediaSample* sample) {
    sink->WaitAtEntry();
    const HRESULT hr = CBaseInputPin::Receive(sample);
    // Compared with S_OK rather than tested with FAILED, because the base class answers S_FALSE
    // during a flush and such a sample must not be recorded.
    if (hr != S_OK) {
        return hr;
    }
    return sink->OnSample(sample);
}

STDMETHODIMP CTestSinkPin::BeginFlush() {
    // The base class starts refusing samples first; held Receives are released last. An event hook
    // run by Record therefore still finds them held.
    CBaseInputPin::BeginFlush();
    TestSinkEvent event;
    event.kind = TestSinkEvent::kBeginFlush;
    sink->Record(std::move(event));
    sink->SetFlushing(true);
    return S_OK;
}

STDMETHODIMP CTestSinkPin::EndFlush() {
    TestSinkEvent event;
    event.kind = TestSinkEvent::kEndFlush;
    // Recorded while samples are still refused, so no sample of the new cycle can come before this
    // event in the list.
    sink->Record(std::move(event));
    sink->SetFlushing(false);
    return CBaseInputPin::EndFlush();
}

STDMETHODIMP CTestSinkPin::EndOfStream() {
    TestSinkEvent event;
    event.kind = TestSinkEvent::kEndOfStream;
    sink->Record(std::move(event));
    return S_OK;
}

STDMETHODIMP CTestSinkPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    CBaseInputPin::NewSegment(start, stop, rate);
    TestSinkEvent event;
    event.kind = TestSinkEvent::kNewSegment;
    event.start = start;
    event.stop = stop;
    event.rate = rate;
    sink->Record(std::move(event));
    return S_OK;
}

STDMETHODIMP CTestSinkPin::GetAllocator(IMemAllocator** allocator) {
    if (!allocator) {
        return E_POINTER;
    }
    // An offered allocator wins over a size cap, and the base class's allocator is used when
    // neither is set.
    ComPtr<IMemAllocator> given = sink->OfferedAllocator();
    if (!given && sink->BufferCap() > 0) {
        given = ComPtr<IMemAllocator>(CCappedAllocator::Create(sink->BufferCap()).Get());
        if (!given) {
            return E_OUTOFMEMORY;
        }
    }
    if (!given) {
        const HRESULT hr = CBaseInputPin::GetAllocator(given.Receive());
        if (FAILED(hr)) {
            return hr;
        }
    }
    std::lock_guard<std::mutex> lock(ownMutex);
    // Remembered for NotifyAllocator. Each call replaces it, so while the sink insists only the
    // allocator given last is accepted; Detach passes the caller a reference of its own.
    own = given;
    *allocator = given.Detach();
    return S_OK;
}

STDMETHODIMP CTestSinkPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
    if (sink->insisting) {
        std::lock_guard<std::mutex> lock(ownMutex);
        if (!allocator || allocator != own.Get()) {
            return E_FAIL;
        }
    }
    return CBaseInputPin::NotifyAllocator(allocator, readOnly);
}

HRESULT CTestSinkPin::Inactive() {
    // Wakes a Receive held in OnSample, so that the upstream thread is not left waiting on a sink
    // that is stopping.
    sink->ReleaseHeld();
    return CBaseInputPin::Inactive();
}

ComPtr<CTestSink> CTestSink::Create() {
    return ComPtr<CTestSink>(new CTestSink());
}

CTestSink::CTestSink()
    : CBaseFilter("CTestSink", nullptr, &filterLock, kTestSinkClsid), pin(this, &filterLock) {}

HRESULT CTestSink::OnSample(IMediaSample* sample) {
    std::unique_lock<std::mutex> lock(mutex);
    // With failAfter = 3, three samples are recorded and the fourth fails; with 0 the first one
    // fails. A failing Receive never blocks, as this test comes first.
    if (failAfter >= 0 && acceptedSamples >= failAfter) {
        return failResult;
    }
    // Tested again under the lock the flush takes: a Receive that passed the base class's
    // test just before the flush began must not wait for a release that came already.
    if (flushing) {
        return S_FALSE;
    }
    if (blocking) {
        // The counter is compared instead of `flushing`, because a flush may begin and end before
        // this thread wakes. If it went from 5 to 6 meanwhile, the sample is still dropped, even
        // when blocking was switched off too.
        const unsigned generation = releaseGeneration;
        ++blocked;
        changed.notify_all();
        changed.wait(lock, [&] { return !blocking || releaseGeneration != generation; });
        --blocked;
        if (releaseGeneration != generation) {
            return S_FALSE; // released by a flush or by deactivation: the sample is dropped
        }
    }
    TestSinkEvent event;
    event.kind = TestSinkEvent::kSample;
    BYTE* data = nullptr;
    if (SUCCEEDED(sample->GetPointer(&data)) && data) {
        // The bytes are copied because the upstream may reuse the buffer once the sample is
        // released.
        event.data.assign(data, data + sample->GetActualDataLength());
    }
    const HRESULT time = sample->GetTime(&event.start, &event.stop);
    event.hasTime = SUCCEEDED(time);
    // S_FALSE means "no" but is a success code, so SUCCEEDED would read it as true.
    event.syncPoint = sample->IsSyncPoint() == S_OK;
    event.discontinuity = sample->IsDiscontinuity() == S_OK;
    event.preroll = sample->IsPreroll() == S_OK;
    event.sequence = ++eventSequence;
    events.push_back(std::move(event));
    if (keeping) {
        // The extra reference keeps the sample's buffer from returning to its allocator until the
        // test lets go of it.
        kept.emplace_back(sample);
    }
    ++acceptedSamples;
    changed.notify_all();
    return S_OK;
}

void CTestSink::Record(TestSinkEvent event) {
    // Saved now, as the event is moved into the list before the hook needs its kind.
    const TestSinkEvent::Kind kind = event.kind;
    std::function<void(TestSinkEvent::Kind)> hook;
    {
        std::lock_guard<std::mutex> lock(mutex);
        event.sequence = ++eventSequence;
        events.push_back(std::move(event));
        changed.notify_all();
        hook = eventHook;
    }
    // Called after the lock is released: a hook may call methods such as HoldAtEntry that take the
    // same mutex, which is not recursive.
    if (hook) {
        hook(kind);
    }
}

void CTestSink::SetEventHook(std::function<void(TestSinkEvent::Kind)> hook) {
    std::lock_guard<std::mutex> lock(mutex);
    eventHook = std::move(hook);
}

void CTestSink::ReleaseHeld() {
    std::lock_guard<std::mutex> lock(mutex);
    ++releaseGeneration;
    changed.notify_all();
}

void CTestSink::SetFlushing(bool value) {
    std::lock_guard<std::mutex> lock(mutex);
    flushing = value;
    // Only the start of a flush moves the generation; its end just lets new samples in.
    if (value) {
        ++releaseGeneration;
        changed.notify_all();
    }
}

void CTestSink::OfferAllocator(ComPtr<IMemAllocator> allocator) {
    std::lock_guard<std::mutex> lock(mutex);
    offeredAllocator = std::move(allocator);
    insisting = true;
}

void CTestSink::CapBuffers(LONG maxBufferSize) {
    bufferCap = maxBufferSize;
    insisting = true;
}

ComPtr<IMemAllocator> CTestSink::OfferedAllocator() const {
    std::lock_guard<std::mutex> lock(mutex);
    return offeredAllocator;
}

void CTestSink::KeepSamples(bool keep) {
    std::lock_guard<std::mutex> lock(mutex);
    keeping = keep;
}

std::vector<ComPtr<IMediaSample>> CTestSink::TakeKeptSamples() {
    std::lock_guard<std::mutex> lock(mutex);
    // Moving the list out leaves the sink without references to these samples; their lifetime is
    // now the caller's.
    return std::move(kept);
}

// Switching blocking off lets held Receives go on and record their samples, unlike a flush, which
// drops them.
void CTestSink::SetBlocking(bool block) {
    std::lock_guard<std::mutex> lock(mutex);
    blocking = block;
    changed.notify_all();
}

void CTestSink::HoldAtEntry(bool hold) {
    std::lock_guard<std::mutex> lock(mutex);
    holdingAtEntry = hold;
    changed.notify_all();
}

int CTestSink::HeldAtEntry() const {
    std::lock_guard<std::mutex> lock(mutex);
    return heldAtEntry;
}

void CTestSink::WaitAtEntry() {
    std::unique_lock<std::mutex> lock(mutex);
    if (!holdingAtEntry) {
        return;
    }
    ++heldAtEntry;
    changed.notify_all();
    changed.wait(lock, [this] { return !holdingAtEntry; });
    --heldAtEntry;
}

// The limit counts samples accepted over the sink's whole life; ClearEvents does not reset it.
// After 5 samples, a limit of 2 fails the very next one.
void CTestSink::FailReceivesAfter(int accepted, HRESULT result) {
    std::lock_guard<std::mutex> lock(mutex);
    failAfter = accepted;
    failResult = result;
}

std::vector<TestSinkEvent> CTestSink::Events() const {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
}

std::vector<TestSinkEvent> CTestSink::Samples() const {
    // Events takes the lock and returns a copy, so the filtering needs no lock; holding the mutex
    // around this call would deadlock.
    std::vector<TestSinkEvent> samples = Events();
    samples.erase(
        std::remove_if(samples.begin(), samples.end(),
                       [](const TestSinkEvent& e) { return e.kind != TestSinkEvent::kSample; }),
        samples.end());
    return samples;
}

int CTestSink::CountOf(TestSinkEvent::Kind kind) const {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(std::count_if(
        events.begin(), events.end(), [kind](const TestSinkEvent& e) { return e.kind == kind; }));
}

int CTestSink::BlockedReceives() const {
    std::lock_guard<std::mutex> lock(mutex);
    return blocked;
}

bool CTestSink::WaitFor(
    const std::function<bool(const std::vector<TestSinkEvent>&)>& condition) const {
    std::unique_lock<std::mutex> lock(mutex);
    // The condition runs with the mutex held, so it must use the list it is given and not call
    // CountOf or Events. The result is false if it still does not hold at the timeout.
    return changed.wait_for(lock, kGenerousWait, [&] { return condition(events); });
}

bool CTestSink::WaitForCount(TestSinkEvent::Kind kind, int count) const {
    return WaitFor([kind, count](const std::vector<TestSinkEvent>& recorded) {
        // At least `count` is enough, and events recorded before the call are included, so clear
        // the list first to wait for new ones.
        return std::count_if(recorded.begin(), recorded.end(),
                             [kind](const TestSinkEvent& e) { return e.kind == kind; }) >= count;
    });
}

void CTestSink::ClearEvents() {
    std::lock_guard<std::mutex> lock(mutex);
    events.clear();
}
