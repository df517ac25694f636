/*
 * Keeps a filter's state, clock, graph and name, and carries each state change to its connected
 * pins. Stop, Pause and Run go through ForEachConnectedPin under the filter lock and store the new
 * state only after the pins have been called. State, start time, graph and event sink are atomics,
 * so they can be read without the lock, while the clock and the name need it. Pins come from the
 * derived class through GetPinCount and GetPin.
 */
#include "platform/baseclasses/base_filter.h"

#include "platform/baseclasses/base_pin.h"
#include "platform/baseclasses/enum_pins.h"
#include "platform/baseclasses/wide_name.h"

#include <string_view>

namespace {

// Both names are compared over their full length, so "In" does not match "In 2". `id` must not be
// null, which FindPin checks first.
bool SameName(const CBasePin& pin, LPCWSTR id) {
    return std::basic_string_view<WCHAR>(pin.Name()) == std::basic_string_view<WCHAR>(id);
}

} // namespace

CBaseFilter::CBaseFilter(LPCSTR objectName, LPUNKNOWN outer, CCritSec* lock, REFCLSID clsid,
                         HRESULT* phr)
    : CUnknown(objectName, outer, phr), lock(lock), clsid(clsid) {}

// The lock is not taken: when it is a later base of the derived class it has already been
// destroyed, as bases go in reverse order. The graph and the sink are borrowed, so only the clock
// is released.
CBaseFilter::~CBaseFilter() {
    if (clock) {
        clock->Release();
    }
}

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    // One pointer serves all three ids because IBaseFilter derives from IMediaFilter, which
    // derives from IPersist.
    if (IsEqualIID(iid, IID_IBaseFilter) || IsEqualIID(iid, IID_IMediaFilter) ||
        IsEqualIID(iid, IID_IPersist)) {
        return GetInterface(static_cast<IBaseFilter*>(this), object);
    }
    if (IsEqualIID(iid, IID_IAMovieSetup)) {
        return GetInterface(static_cast<IAMovieSetup*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* out) {
    if (!out) {
        return E_POINTER;
    }
    *out = clsid;
    return S_OK;
}

template <typename Step>
HRESULT CBaseFilter::ForEachConnectedPin(Step step, bool stopAtFailure) {
    HRESULT result = S_OK;
    const int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
        CBasePin* pin = GetPin(i);
        if (!pin || !pin->IsConnected()) {
            continue;
        }
        const HRESULT hr = step(*pin);
        // Only the first failure is kept. Success codes other than S_OK are not passed on: if
        // every step succeeds, the result is S_OK.
        if (FAILED(hr) && SUCCEEDED(result)) {
            result = hr;
            if (stopAtFailure) {
                break;
            }
        }
    }
    return result;
}

STDMETHODIMP CBaseFilter::Stop() {
    CAutoLock guard(lock);
    // Visits all pins even after a failure, so that one failing pin does not keep the rest active.
    const HRESULT hr = ForEachConnectedPin([](CBasePin& pin) { return pin.Inactive(); }, false);
    SetState(State_Stopped);
    return hr;
}

STDMETHODIMP CBaseFilter::Pause() {
    CAutoLock guard(lock);
    // Coming from running, the pins are already active, so only the state changes.
    if (IsStopped()) {
        int activated = 0;
        const HRESULT hr = ForEachConnectedPin(
            [&activated](CBasePin& pin) {
                const HRESULT result = pin.Active();
                // The pin that fails is not counted. If the third of three connected pins fails,
                // `activated` is 2 and the undo calls Inactive on the first two only.
                activated += SUCCEEDED(result) ? 1 : 0;
                return result;
            },
            true);
        if (FAILED(hr)) {
            // A pin left active would keep its allocator committed (and a delivery thread
            // running) in a filter that reports itself stopped.
            DeactivateFirstPins(activated);
            return hr;
        }
    }
    SetState(State_Paused);
    return S_OK;
}

void CBaseFilter::DeactivateFirstPins(int count) {
    // Every step succeeds: the undo has no failure of its own to report.
    static_cast<void>(ForEachConnectedPin(
        [&count](CBasePin& pin) {
            // Relies on the pins being visited in the same order, with the same ones connected, as
            // in Pause. The filter lock is held across both passes.
            if (count-- > 0) {
                pin.Inactive();
            }
            return S_OK;
        },
        false));
}

STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME start) {
    CAutoLock guard(lock);
    if (IsStopped()) {
        // Pause takes the filter lock again while Run holds it, so the lock must allow re-entry by
        // the same thread.
        const HRESULT hr = Pause();
        if (FAILED(hr)) {
            return hr;
        }
    }
    // Stored before the pins are started, so that a pin's Run already finds the new start time in
    // the filter.
    startTime.store(start);
    // A Run on a filter that is already running only replaces the start time; the pins are not
    // called again.
    if (CurrentState() == State_Paused) {
        const HRESULT hr =
            ForEachConnectedPin([start](CBasePin& pin) { return pin.Run(start); }, true);
        if (FAILED(hr)) {
            return hr;
        }
    }
    SetState(State_Running);
    return S_OK;
}

STDMETHODIMP CBaseFilter::GetState(DWORD, FILTER_STATE* out) {
    if (!out) {
        return E_POINTER;
    }
    *out = CurrentState();
    return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* newClock) {
    CAutoLock guard(lock);
    // The new clock is referenced before the old one is released: if both are the same object, the
    // reverse order could drop its last reference.
    if (newClock) {
        newClock->AddRef();
    }
    if (clock) {
        clock->Release();
    }
    clock = newClock;
    return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** out) {
    if (!out) {
        return E_POINTER;
    }
    CAutoLock guard(lock);
    *out = clock;
    if (clock) {
        clock->AddRef();
    }
    return S_OK;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** enumerator) {
    return CEnumPins::Create(this, enumerator);
}

STDMETHODIMP CBaseFilter::FindPin(LPCWSTR id, IPin** pin) {
    if (!pin) {
        return E_POINTER;
    }
    *pin = nullptr;
    if (!id) {
        return E_POINTER;
    }
    CAutoLock guard(lock);
    const int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
        CBasePin* candidate = GetPin(i);
        if (candidate && SameName(*candidate, id)) {
            return GetInterface(static_cast<IPin*>(candidate), reinterpret_cast<void**>(pin));
        }
    }
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
    if (!info) {
        return E_POINTER;
    }
    CAutoLock guard(lock);
    CopyWideName<MAX_FILTER_NAME>(name, info->achName);
    info->pGraph = Graph();
    // The reference belongs to the caller, who must release `pGraph`.
    if (info->pGraph) {
        info->pGraph->AddRef();
    }
    return S_OK;
}

STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* newGraph, LPCWSTR newName) {
    CAutoLock guard(lock);
    IMediaEventSink* sink = nullptr;
    if (newGraph &&
        SUCCEEDED(newGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink))) &&
        sink) {
        // Borrowed: a reference would keep the graph alive through the filter it owns.
        sink->Release();
    } else {
        sink = nullptr;
    }
    graph.store(newGraph);
    eventSink.store(sink);
    // Leaving the graph clears the name too, as does joining without one.
    if (newGraph && newName) {
        name = newName;
    } else {
        name.clear();
    }
    return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR* vendorInfo) {
    if (vendorInfo) {
        *vendorInfo = nullptr;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CBaseFilter::Register() {
    return GetSetupData() ? E_NOTIMPL : S_FALSE;
}

STDMETHODIMP CBaseFilter::Unregister() {
    return GetSetupData() ? E_NOTIMPL : S_FALSE;
}

LONG CBaseFilter::GetPinVersion() {
    return pinVersion.load();
}

void CBaseFilter::IncrementPinVersion() {
    pinVersion.fetch_add(1);
}

const AMOVIESETUP_FILTER* CBaseFilter::GetSetupData() {
    return nullptr;
}

HRESULT CBaseFilter::StreamTime(REFERENCE_TIME& time) {
    CAutoLock guard(lock);
    if (!clock) {
        return VFW_E_NO_CLOCK;
    }
    REFERENCE_TIME now = 0;
    const HRESULT hr = clock->GetTime(&now);
    if (FAILED(hr)) {
        return hr;
    }
    // With the clock at 50,000,000 and a start of 30,000,000 the result is 20,000,000, which is 2
    // seconds in units of 100 ns. It is negative while the start time still lies ahead.
    time = now - StartTime();
    return S_OK;
}

HRESULT CBaseFilter::NotifyEvent(LONG eventCode, LONG_PTR param1, LONG_PTR param2) {
    // Loaded once, so the null test and the call use the same pointer even if JoinFilterGraph
    // changes it in between.
    IMediaEventSink* sink = eventSink.load();
    if (!sink) {
        return E_NOTIMPL;
    }
    return sink->Notify(eventCode, param1, param2);
}
