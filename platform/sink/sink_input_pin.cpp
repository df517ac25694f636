/*
 * Turns what the upstream filter delivers into SinkEvents and passes them to the callback one at a
 * time. A sample goes through the base checks, then WaitToDeliver, then Emit; the other stream
 * calls go to Emit without pacing, delay or hold. Whatever could change a wait's outcome is stored
 * under gateMutex and announced through gateChanged, and the waiting Receive then judges the whole
 * gate again. UpdatePlain condenses that state into one atomic flag, which lets an unrestricted
 * sink skip the lock.
 */
#include "platform/sink/sink_input_pin.h"

#include "platform/sink/sink_filter.h"

#include <algorithm>
#include <utility>

namespace {

// Keeps the deadline of a delayed Receive representable.
constexpr std::chrono::milliseconds kMaxReceiveDelay = std::chrono::hours(24);

// Describes the sample without copying it: payload points into the sample's own buffer, so it is
// good only while the sample is held, and a callback that wants the bytes later must copy them.
SinkEvent SampleEvent(IMediaSample& sample) {
    SinkEvent event;
    event.kind = SinkEventKind::kSample;
    event.actualLength = sample.GetActualDataLength();
    BYTE* data = nullptr;
    if (SUCCEEDED(sample.GetPointer(&data)) && data) {
        // The reported length is kept in event.actualLength but not trusted for the span. With a
        // buffer of 4096 bytes, a length of 5000 gives a payload of 4096, and a negative length
        // gives an empty one.
        const LONG valid =
            std::clamp<LONG>(event.actualLength, 0, std::max<LONG>(0, sample.GetSize()));
        event.payload = std::span<const BYTE>(data, static_cast<std::size_t>(valid));
    }
    const HRESULT timed = sample.GetTime(&event.start, &event.stop);
    // GetTime has a success code other than S_OK, VFW_S_NO_STOP_TIME, for a sample with a start
    // but no stop. So any success means a start, and S_OK alone means both; a missing time is
    // reported as 0 with its flag off.
    event.hasStart = SUCCEEDED(timed);
    event.hasStop = timed == S_OK;
    if (!event.hasStart) {
        event.start = 0;
    }
    if (!event.hasStop) {
        event.stop = 0;
    }
    event.syncPoint = sample.IsSyncPoint() == S_OK;
    event.discontinuity = sample.IsDiscontinuity() == S_OK;
    event.preroll = sample.IsPreroll() == S_OK;
    return event;
}

SinkEvent PlainEvent(SinkEventKind kind) {
    SinkEvent event;
    event.kind = kind;
    return event;
}

} // namespace

CSinkInputPin::CSinkInputPin(CSinkFilter* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin("CSinkInputPin", filter, lock, phr, WIDE("In")), sink(filter) {}

CSinkInputPin::~CSinkInputPin() = default;

HRESULT CSinkInputPin::CheckMediaType(const CMediaType* type) {
    return type ? S_OK : E_POINTER;
}

STDMETHODIMP CSinkInputPin::QueryAccept(const AM_MEDIA_TYPE* type) {
    {
        MutexLock guard(gateMutex);
        if (refuseChanges) {
            return S_FALSE;
        }
    }
    return CBaseInputPin::QueryAccept(type);
}

void CSinkInputPin::SetRefuseQueryAccept(bool refuse) {
    MutexLock guard(gateMutex);
    refuseChanges = refuse;
}

HRESULT CSinkInputPin::Active() {
    {
        // The gate opens before the base class activates, so a sample arriving right after
        // activation is not turned away as VFW_E_WRONG_STATE.
        MutexLock guard(gateMutex);
        active = true;
        UpdatePlain();
    }
    return CBaseInputPin::Active();
}

HRESULT CSinkInputPin::Inactive() {
    {
        // The gate closes and its waiters are woken before the base Inactive runs, so a Receive
        // blocked in WaitToDeliver is already on its way out with VFW_E_WRONG_STATE.
        MutexLock guard(gateMutex);
        active = false;
        UpdatePlain();
        // One clock reading serves both calls, so no time passes between the pause and the
        // restart.
        const auto now = std::chrono::steady_clock::now();
        pacer.Pause(now);
        pacer.Restart(now);
    }
    gateChanged.NotifyAll();
    return CBaseInputPin::Inactive();
}

STDMETHODIMP CSinkInputPin::Receive(IMediaSample* sample) {
    // Receives the media type when the sample brings a format change. The event only borrows it:
    // it is freed at the end of Receive, after the callback has returned.
    AM_MEDIA_TYPE* changed = nullptr;
    HRESULT hr = CheckReceived(sample, changed);
    if (hr == S_OK) {
        // The sample stays as it is while its holder waits in Receive.
        SinkEvent event = SampleEvent(*sample);
        event.mediaType = changed;
        hr = WaitToDeliver(event.hasStart ? std::optional<REFERENCE_TIME>(event.start)
                                          : std::nullopt);
        if (hr == S_OK) {
            hr = Emit(event);
        }
    }
    DeleteMediaType(changed);
    return hr;
}

HRESULT CSinkInputPin::TakeSample(std::chrono::steady_clock::time_point& delayEnd) {
    // Without a delay the clock is not read: a null sink takes samples at a high rate.
    if (delay.count() > 0) {
        delayEnd = std::chrono::steady_clock::now() + delay;
    }
    if (!failing) {
        return S_OK;
    }
    // After FailReceiveAfter(2, E_FAIL) the count goes 2, 1, 0 over two accepted samples, and the
    // third and later ones get E_FAIL. The count stays at 0, so the unsigned value cannot wrap.
    if (acceptedBeforeFailure == 0) {
        return failureResult;
    }
    --acceptedBeforeFailure;
    return S_OK;
}

std::optional<REFERENCE_TIME> CSinkInputPin::ClockStreamTime() {
    if (!paced.load(std::memory_order_relaxed)) {
        return std::nullopt;
    }
    REFERENCE_TIME time = 0;
    if (sink->StreamTime(time) != S_OK) {
        return std::nullopt; // no clock: the pacer keeps a wall clock
    }
    return time;
}

void CSinkInputPin::UpdatePlain() {
    plain.store(active && !hold && delay.count() == 0 && !failing && !pacer.Paced());
}

// Runs the sample past the gate. The sample is counted and its delay started in the first pass
// only, so being woken several times neither uses up another accepted sample nor prolongs the
// delay. A sample that a flush then drops has still been counted.
HRESULT CSinkInputPin::WaitToDeliver(std::optional<REFERENCE_TIME> start) {
    // What the locked pass below decides when there is nothing to wait for or count.
    if (plain.load()) {
        return IsFlushing() ? S_FALSE : S_OK;
    }
    auto delayEnd = std::chrono::steady_clock::time_point::min();
    // Each pass waits for a change of the gate or for the deadline; the first also takes the
    // sample, under the same hold of the lock (one per sample for a null sink).
    for (bool taken = false;; taken = true) {
        // Read again in each pass, and before the gate is locked, because StreamTime needs the
        // filter lock, which must not be taken inside the gate.
        const std::optional<REFERENCE_TIME> clockTime = ClockStreamTime();
        MutexLock guard(gateMutex);
        if (!taken) {
            const HRESULT hr = TakeSample(delayEnd);
            if (hr != S_OK) {
                return hr;
            }
        }
        if (IsFlushing()) {
            return S_FALSE;
        }
        if (!active) {
            return VFW_E_WRONG_STATE;
        }
        if (hold) {
            // Raised before the notification so that WaitForHeldReceive wakes to a count above
            // zero. Wait gives up the gate meanwhile, and the next pass checks flushing and active
            // before looking at the hold again.
            ++heldReceives;
            gateChanged.NotifyAll();
            gateChanged.Wait(gateMutex);
            --heldReceives;
            continue;
        }
        if (delayEnd == std::chrono::steady_clock::time_point::min() && !pacer.Paced()) {
            return S_OK;
        }
        const auto now = std::chrono::steady_clock::now();
        // The later of the two limits wins: with the delay ending in 40 ms and the sample due in
        // 100 ms, the wait is 100 ms. A sample without a start time waits for the delay alone.
        // Time spent in the hold counts towards both.
        const auto deadline = std::max(delayEnd, start ? pacer.DueAt(*start, now, clockTime) : now);
        if (now >= deadline) {
            return S_OK;
        }
        gateChanged.WaitUntil(gateMutex, deadline);
    }
}

HRESULT CSinkInputPin::Emit(const SinkEvent& event) {
    // Held for the whole callback, so events from the streaming and application threads do not
    // overlap, and SetCallback waits until a running callback has returned.
    CAutoLock guard(&callbackMutex);
    if (!callback) {
        return S_OK;
    }
    try {
        callback(event);
    } catch (...) {
        return E_UNEXPECTED; // an exception must not cross into the upstream filter
    }
    return S_OK;
}

STDMETHODIMP CSinkInputPin::EndOfStream() {
    if (IsFlushing()) {
        return S_FALSE;
    }
    {
        MutexLock guard(gateMutex);
        if (!active) {
            return VFW_E_WRONG_STATE;
        }
    }
    const HRESULT hr = Emit(PlainEvent(SinkEventKind::kEndOfStream));
    // Reported even when the callback threw: the stream has ended either way, and the graph would
    // otherwise keep waiting for this renderer.
    sink->EndOfStreamReached();
    return hr;
}

STDMETHODIMP CSinkInputPin::BeginFlush() {
    // The base class raises the flushing flag first; a woken Receive finds it set and returns
    // S_FALSE. Waking the waiters before that would send them back to sleep.
    CBaseInputPin::BeginFlush();
    {
        // Taken so that a Receive between its flushing check and its wait sees the change.
        MutexLock guard(gateMutex);
    }
    gateChanged.NotifyAll();
    sink->ForgetEndOfStream();
    return Emit(PlainEvent(SinkEventKind::kBeginFlush));
}

STDMETHODIMP CSinkInputPin::EndFlush() {
    CBaseInputPin::EndFlush();
    {
        // The samples after a flush belong to a new segment, whose times start at 0.
        MutexLock guard(gateMutex);
        pacer.Restart(std::chrono::steady_clock::now());
    }
    return Emit(PlainEvent(SinkEventKind::kEndFlush));
}

STDMETHODIMP CSinkInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    CBaseInputPin::NewSegment(start, stop, rate);
    SinkEvent event = PlainEvent(SinkEventKind::kNewSegment);
    event.segmentStart = start;
    event.segmentStop = stop;
    event.rate = rate;
    return Emit(event);
}

void CSinkInputPin::SetCallback(SinkCallback newCallback) {
    CAutoLock guard(&callbackMutex);
    callback = std::move(newCallback);
}

void CSinkInputPin::SetPacing(double rate) {
    {
        MutexLock guard(gateMutex);
        pacer.SetRate(rate);
        // A copy of the pacer's state for ClockStreamTime, which runs outside the gate and so may
        // not ask the pacer itself.
        paced.store(pacer.Paced(), std::memory_order_relaxed);
        UpdatePlain();
    }
    gateChanged.NotifyAll();
}

void CSinkInputPin::StreamTimeRuns() {
    {
        MutexLock guard(gateMutex);
        pacer.Run(std::chrono::steady_clock::now());
    }
    gateChanged.NotifyAll();
}

void CSinkInputPin::StreamTimeStands() {
    MutexLock guard(gateMutex);
    pacer.Pause(std::chrono::steady_clock::now());
}

void CSinkInputPin::SetReceiveDelay(std::chrono::milliseconds newDelay) {
    {
        MutexLock guard(gateMutex);
        delay = std::clamp(newDelay, std::chrono::milliseconds(0), kMaxReceiveDelay);
        UpdatePlain();
    }
    gateChanged.NotifyAll();
}

void CSinkInputPin::SetHoldReceive(bool newHold) {
    {
        MutexLock guard(gateMutex);
        hold = newHold;
        UpdatePlain();
    }
    gateChanged.NotifyAll();
}

bool CSinkInputPin::WaitForHeldReceive(std::chrono::milliseconds timeout) {
    // Fixed once, so wake-ups for other gate changes do not stretch the timeout. The count is read
    // again after the loop, so a Receive that got held just as time ran out still counts.
    const CondVar::Deadline deadline = std::chrono::steady_clock::now() + timeout;
    MutexLock guard(gateMutex);
    while (heldReceives == 0 && gateChanged.WaitUntil(gateMutex, deadline)) {
    }
    return heldReceives > 0;
}

void CSinkInputPin::FailReceiveAfter(ULONG accepted, HRESULT failure) {
    // No notification is needed: the failure is decided when a sample is taken, so a Receive
    // already waiting is not affected. Another call replaces both the count and the result.
    MutexLock guard(gateMutex);
    failing = true;
    acceptedBeforeFailure = accepted;
    failureResult = failure;
    UpdatePlain();
}
