// CSinkFilter: a renderer-like filter with one input pin, "In", that accepts any media type
// and hands everything it receives to a callback (see CSinkInputPin). At end of stream it
// posts EC_COMPLETE (S_OK, the filter's IBaseFilter) to its graph, as a renderer does: while
// the filter is running at once, otherwise when it next runs; a flush or Stop in between
// withdraws it. It says it is a renderer through IAMFilterMiscFlags, which is how the
// system's filter graph knows whose EC_COMPLETE to wait for.
#pragma once

#include "platform/baseclasses/base_filter.h"
#include "platform/baseclasses/crit_sec.h"
#include "platform/com/com_ptr.h"
#include "platform/sink/sink_event.h"
#include "platform/sink/sink_input_pin.h"
#include "platform/win32/mutex.h"

#include <chrono>
#include <utility>

class CSinkFilter final : public CBaseFilter, public IAMFilterMiscFlags {
public:
    // A new sink, referenced once by `sink`.
    [[nodiscard]] static HRESULT Create(ComPtr<CSinkFilter>& sink, SinkCallback callback = {});

    DECLARE_IUNKNOWN
    // IAMFilterMiscFlags, then the base filter's interfaces.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;
    // AM_FILTER_MISC_FLAGS_IS_RENDERER.
    STDMETHODIMP_(ULONG) GetMiscFlags() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;

    STDMETHODIMP Stop() override;
    // The base Pause; a paced sink's stream time stands.
    STDMETHODIMP Pause() override;
    // The base Run, then the EC_COMPLETE held back while not running; a paced sink's stream
    // time runs.
    STDMETHODIMP Run(REFERENCE_TIME start) override;

    CSinkInputPin& InputPin() { return pin; }
    // Forwarded to the pin; see CSinkInputPin.
    void SetCallback(SinkCallback callback) { pin.SetCallback(std::move(callback)); }
    void SetPacing(double rate) { pin.SetPacing(rate); }
    void SetReceiveDelay(std::chrono::milliseconds delay) { pin.SetReceiveDelay(delay); }
    void SetHoldReceive(bool hold) { pin.SetHoldReceive(hold); }
    bool WaitForHeldReceive(std::chrono::milliseconds timeout) {
        return pin.WaitForHeldReceive(timeout);
    }
    void FailReceiveAfter(ULONG accepted, HRESULT failure) {
        pin.FailReceiveAfter(accepted, failure);
    }

private:
    friend class CSinkInputPin;

    explicit CSinkFilter(SinkCallback callback);
    ~CSinkFilter() override;

    // Pin side, on the thread that delivers or flushes.
    void EndOfStreamReached();
    void ForgetEndOfStream();
    // A sink outside a graph has nobody to tell.
    void PostComplete();

    CCritSec filterLock;
    CSinkInputPin pin;
    Mutex completionMutex; // orders end of stream against Run
    bool completionPending GUARDED_BY(completionMutex) = false;
};
