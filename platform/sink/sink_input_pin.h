// CSinkInputPin: the "In" pin of CSinkFilter. It accepts any media type, takes the allocator
// the upstream pin decides on (it states no requirements), and hands every sample, new
// segment, flush step and end of stream to the sink's callback.
//
// It can pace itself as a player's renderer does: each timed sample waits until the stream
// time reaches its start (see SamplePacer). For tests it can also be slowed down (a delay
// per Receive), held (every Receive waits until the hold is lifted) and made to fail
// Receive. A paced, delayed or held Receive is let go at once by a begin-flush (it returns
// S_FALSE) and by the filter stopping (VFW_E_WRONG_STATE), so that an upstream pin flushing
// or stopping never waits on the sink.
//
// Threads: Receive and EndOfStream come on the upstream's streaming thread, flushes and
// state changes on application threads. The pin's own state is guarded by `gateMutex`,
// which is never held while the callback runs or while the filter lock is taken (the graph
// clock's stream time is read under the filter lock, so outside the gate).
#pragma once

#include "platform/baseclasses/base_input_pin.h"
#include "platform/sink/sample_pacer.h"
#include "platform/sink/sink_event.h"
#include "platform/win32/cond_var.h"
#include "platform/win32/mutex.h"

#include <atomic>
#include <chrono>
#include <optional>

class CSinkFilter;

class CSinkInputPin final : public CBaseInputPin {
public:
    CSinkInputPin(CSinkFilter* filter, CCritSec* lock, HRESULT* phr);
    ~CSinkInputPin() override;

    // S_OK for every type; E_POINTER for none.
    HRESULT CheckMediaType(const CMediaType* type) override;
    // S_FALSE while SetRefuseQueryAccept is on: a downstream that takes no format change.
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // The base checks, the failure chosen by FailReceiveAfter, the delay and the hold, then
    // the callback; E_UNEXPECTED when the callback throws.
    STDMETHODIMP Receive(IMediaSample* sample) override;
    // S_FALSE while flushing and VFW_E_WRONG_STATE while stopped, with nothing handed on;
    // otherwise the callback, then the filter posts EC_COMPLETE.
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    void SetCallback(SinkCallback newCallback);
    // Paces the samples to their times at `rate` times real speed; 0 turns pacing off.
    void SetPacing(double rate);
    // From the filter's Run and Pause: the stream time runs or stands.
    void StreamTimeRuns();
    void StreamTimeStands();
    void SetReceiveDelay(std::chrono::milliseconds newDelay);
    // While set, every Receive waits before handing its sample on.
    void SetHoldReceive(bool hold);
    // True once a Receive waits in the hold, false when `timeout` passes first.
    bool WaitForHeldReceive(std::chrono::milliseconds timeout);
    // The next `accepted` samples are taken; every later Receive returns `failure`.
    void FailReceiveAfter(ULONG accepted, HRESULT failure);
    void SetRefuseQueryAccept(bool refuse);

private:
    // Takes the sample (TakeSample), then S_OK once the delay, the hold and, when paced, the
    // sample's time (`start`, if it has one) have come; S_FALSE when a flush begins and
    // VFW_E_WRONG_STATE when the pin goes inactive first.
    [[nodiscard]] HRESULT WaitToDeliver(std::optional<REFERENCE_TIME> start) EXCLUDES(gateMutex);
    // The graph clock's stream time, when paced and the filter has a clock.
    std::optional<REFERENCE_TIME> ClockStreamTime() EXCLUDES(gateMutex);
    // S_OK, or the injected failure; sets `delayEnd` when a delay is set (min() for none).
    [[nodiscard]] HRESULT TakeSample(std::chrono::steady_clock::time_point& delayEnd)
        REQUIRES(gateMutex);
    // Keeps `plain` in step with the gate; after every change of what it reads.
    void UpdatePlain() REQUIRES(gateMutex);
    // Runs the callback; E_UNEXPECTED when it throws.
    [[nodiscard]] HRESULT Emit(const SinkEvent& event) EXCLUDES(gateMutex, callbackMutex);

    CSinkFilter* const sink;

    Mutex gateMutex;
    CondVar gateChanged;                       // active, hold, flushing or heldReceives changed
    bool active GUARDED_BY(gateMutex) = false; // between Active and Inactive
    bool hold GUARDED_BY(gateMutex) = false;
    int heldReceives GUARDED_BY(gateMutex) = 0;
    std::chrono::milliseconds delay GUARDED_BY(gateMutex){0};
    bool failing GUARDED_BY(gateMutex) = false;
    ULONG acceptedBeforeFailure GUARDED_BY(gateMutex) = 0;
    HRESULT failureResult GUARDED_BY(gateMutex) = S_OK;
    bool refuseChanges GUARDED_BY(gateMutex) = false;
    SamplePacer pacer GUARDED_BY(gateMutex);
    std::atomic<bool> paced{false}; // pacer.Paced(), for reading the clock outside the gate
    // Active with nothing to wait for and no failure to inject: a Receive then passes the
    // gate without taking it, as a null sink takes samples at a high rate.
    std::atomic<bool> plain{false};

    CCritSec callbackMutex; // one event at a time (the callback does not re-enter)
    SinkCallback callback GUARDED_BY(callbackMutex);
};
