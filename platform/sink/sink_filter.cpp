/*
 * Turns the pin's end of stream into the graph's EC_COMPLETE and passes state changes down to the
 * pin's pacing. The delivering thread enters through EndOfStreamReached, which posts at once while
 * running and otherwise leaves completionPending for Run to act on. Stop and a begin-flush clear
 * that flag.
 */
#include "platform/sink/sink_filter.h"

#include "platform/sdk/graph_interfaces.h"

#include <new>

namespace {

// The sink has no class of its own in the registry.
constexpr CLSID kSinkClassId = GUID_NULL_VALUE;

} // namespace

HRESULT CSinkFilter::Create(ComPtr<CSinkFilter>& sink, SinkCallback callback) {
    auto* created = new (std::nothrow) CSinkFilter(std::move(callback));
    sink = ComPtr<CSinkFilter>(created);
    return created ? S_OK : E_OUTOFMEMORY;
}

CSinkFilter::CSinkFilter(SinkCallback callback)
    : CBaseFilter("CSinkFilter", nullptr, &filterLock, kSinkClassId),
      pin(this, &filterLock, nullptr) {
    pin.SetCallback(std::move(callback));
}

CSinkFilter::~CSinkFilter() = default;

STDMETHODIMP CSinkFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (object && IsEqualIID(iid, IID_IAMFilterMiscFlags)) {
        return GetInterface(static_cast<IAMFilterMiscFlags*>(this), object);
    }
    return CBaseFilter::NonDelegatingQueryInterface(iid, object);
}

STDMETHODIMP_(ULONG) CSinkFilter::GetMiscFlags() {
    return AM_FILTER_MISC_FLAGS_IS_RENDERER;
}

CBasePin* CSinkFilter::GetPin(int n) {
    return n == 0 ? &pin : nullptr;
}

STDMETHODIMP CSinkFilter::Stop() {
    const HRESULT hr = CBaseFilter::Stop();
    // Comes after the base Stop, and even when that fails, so an end of stream noted while
    // stopping does not survive into the next Run.
    ForgetEndOfStream();
    return hr;
}

STDMETHODIMP CSinkFilter::Pause() {
    const HRESULT hr = CBaseFilter::Pause();
    if (SUCCEEDED(hr)) {
        pin.StreamTimeStands();
    }
    return hr;
}

STDMETHODIMP CSinkFilter::Run(REFERENCE_TIME start) {
    const HRESULT hr = CBaseFilter::Run(start);
    if (FAILED(hr)) {
        return hr;
    }
    pin.StreamTimeRuns();
    // The state is already running here. An end of stream that took the mutex earlier left the
    // flag for this block; a later one sees State_Running and posts itself, so it is neither lost
    // nor posted twice.
    MutexLock guard(completionMutex);
    if (completionPending) {
        completionPending = false;
        PostComplete();
    }
    return hr;
}

void CSinkFilter::EndOfStreamReached() {
    MutexLock guard(completionMutex);
    if (CurrentState() == State_Running) {
        PostComplete();
    } else {
        completionPending = true;
    }
}

void CSinkFilter::ForgetEndOfStream() {
    MutexLock guard(completionMutex);
    completionPending = false;
}

void CSinkFilter::PostComplete() {
    NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
}
