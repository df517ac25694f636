// CFilterGraph: IMediaControl and the state changes of the filters.
#include "platform/graph/filter_graph.h"

#include "platform/graph/filter_topology.h"

#include <algorithm>

std::vector<ComPtr<IBaseFilter>> CFilterGraph::StateChangeOrder() const {
    return DownstreamFirst(Filters());
}

std::size_t CFilterGraph::CountRenderers() const {
    return static_cast<std::size_t>(
        std::count_if(members.begin(), members.end(),
                      [](const Member& member) { return IsRenderer(*member.filter.Get()); }));
}

HRESULT CFilterGraph::StopAll() {
    CAutoLock guard(&graphLock);
    // As the system's graph does, a running graph passes through paused on its way to
    // stopped; a filter that fails to pause is stopped all the same.
    if (state.load() == State_Running) {
        for (const ComPtr<IBaseFilter>& filter : StateChangeOrder()) {
            filter->Pause();
        }
    }
    HRESULT result = S_OK;
    for (const ComPtr<IBaseFilter>& filter : StateChangeOrder()) {
        const HRESULT hr = filter->Stop();
        if (FAILED(hr) && SUCCEEDED(result)) {
            result = hr;
        }
    }
    state.store(State_Stopped);
    events.SetRunning(false);
    return result;
}

HRESULT CFilterGraph::PauseAll() {
    CAutoLock guard(&graphLock);
    if (state.load() == State_Stopped) {
        events.StartPlayback(CountRenderers());
    }
    HRESULT result = S_OK;
    for (const ComPtr<IBaseFilter>& filter : StateChangeOrder()) {
        const HRESULT hr = filter->Pause();
        if (FAILED(hr)) {
            // The failure that ends the change is the one reported.
            static_cast<void>(StopAll());
            return hr;
        }
        if (hr != S_OK) {
            result = hr; // a filter that completes the change later (S_FALSE)
        }
    }
    state.store(State_Paused);
    events.SetRunning(false);
    return result;
}

STDMETHODIMP CFilterGraph::Run() {
    CAutoLock guard(&graphLock);
    if (state.load() == State_Stopped) {
        const HRESULT hr = PauseAll();
        if (FAILED(hr)) {
            return hr;
        }
    }
    // No clock: every filter runs from stream time 0.
    for (const ComPtr<IBaseFilter>& filter : StateChangeOrder()) {
        const HRESULT hr = filter->Run(0);
        if (FAILED(hr)) {
            // The failure that ends the change is the one reported.
            static_cast<void>(StopAll());
            return hr;
        }
    }
    state.store(State_Running);
    events.SetRunning(true);
    return S_OK;
}

STDMETHODIMP CFilterGraph::Pause() {
    return PauseAll();
}

STDMETHODIMP CFilterGraph::Stop() {
    return StopAll();
}

STDMETHODIMP CFilterGraph::StopWhenReady() {
    CAutoLock guard(&graphLock);
    const HRESULT hr = PauseAll();
    if (FAILED(hr)) {
        return hr;
    }
    return StopAll();
}

STDMETHODIMP CFilterGraph::GetState(LONG, OAFilterState* out) {
    if (!out) {
        return E_POINTER;
    }
    *out = static_cast<OAFilterState>(state.load());
    return S_OK;
}

STDMETHODIMP CFilterGraph::RenderFile(BSTR) {
    return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::AddSourceFilter(BSTR, IDispatch** unknown) {
    if (unknown) {
        *unknown = nullptr;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::get_FilterCollection(IDispatch** unknown) {
    if (unknown) {
        *unknown = nullptr;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::get_RegFilterCollection(IDispatch** unknown) {
    if (unknown) {
        *unknown = nullptr;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::GetTypeInfoCount(UINT* count) {
    if (count) {
        *count = 0;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) {
        *info = nullptr;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                  UINT*) {
    return E_NOTIMPL;
}
