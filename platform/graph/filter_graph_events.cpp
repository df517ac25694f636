// CFilterGraph: IMediaEventEx for the application and IMediaEventSink for the filters.
#include "platform/graph/filter_graph.h"

#include <new>

// A failed allocation becomes a result code here, since no C++ exception may leave a COM method.
// The graph lock stays out of it: a filter may post while a state change holds that lock and waits
// for the filter's thread.
STDMETHODIMP CFilterGraph::Notify(LONG eventCode, LONG_PTR param1, LONG_PTR param2) {
    try {
        events.Post(eventCode, param1, param2);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

STDMETHODIMP CFilterGraph::GetEventHandle(OAEVENT* event) {
    if (event) {
        *event = 0;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::GetEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2,
                                    LONG timeoutMs) {
    if (!eventCode || !param1 || !param2) {
        return E_POINTER;
    }
    GraphEvent event;
    // The three outputs are written whatever Get returns, so a caller has to test the result
    // before using them.
    const HRESULT hr = events.Get(event, timeoutMs);
    *eventCode = event.code;
    *param1 = event.param1;
    *param2 = event.param2;
    return hr;
}

STDMETHODIMP CFilterGraph::WaitForCompletion(LONG timeoutMs, LONG* eventCode) {
    if (!eventCode) {
        return E_POINTER;
    }
    // Waits without holding the graph lock, so another thread can still pause or stop the graph
    // meanwhile.
    return events.WaitForCompletion(timeoutMs, *eventCode);
}

STDMETHODIMP CFilterGraph::CancelDefaultHandling(LONG eventCode) {
    // Cancelling and restoring are the same queue call with the flag turned round.
    return events.SetDefaultHandling(eventCode, false);
}

STDMETHODIMP CFilterGraph::RestoreDefaultHandling(LONG eventCode) {
    return events.SetDefaultHandling(eventCode, true);
}

STDMETHODIMP CFilterGraph::FreeEventParams(LONG, LONG_PTR, LONG_PTR) {
    return S_OK; // no event carries memory of its own
}

STDMETHODIMP CFilterGraph::SetNotifyWindow(OAHWND, LONG, LONG_PTR) {
    return S_OK;
}

STDMETHODIMP CFilterGraph::SetNotifyFlags(LONG noNotifyFlags) {
    notifyFlags.store(noNotifyFlags);
    return S_OK;
}

STDMETHODIMP CFilterGraph::GetNotifyFlags(LONG* noNotifyFlags) {
    if (!noNotifyFlags) {
        return E_POINTER;
    }
    *noNotifyFlags = notifyFlags.load();
    return S_OK;
}
