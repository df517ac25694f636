// CFilterGraph: the filter graph a host builds and plays (CLSID_FilterGraph), with exactly
// the interfaces a host uses: IGraphBuilder / IFilterGraph, IMediaControl, IMediaEventEx,
// IMediaSeeking, and IMediaEventSink for its filters.
//
// Building: filters join under unique names; pins connect directly (no intelligent connect:
// Connect is ConnectDirect without a type, Render and RenderFile are not implemented);
// AddSourceFilter adds a CAsyncFileSource for the file.
//
// State changes go to every filter, renderers first and sources last, so that a filter is
// ready before the one upstream of it delivers, and a renderer that stops releases the
// upstream threads waiting on it before those are stopped. A running graph is paused before
// it is stopped, as the system's graph does. If a filter fails to pause or run, every filter
// is stopped again and the failure returned.
//
// Seeking goes to the first filter, in the order of addition, that exposes IMediaSeeking and
// has an input pin (the parser; a source has no input pin); without one, E_NOTIMPL. A seek
// that carries a positioning value, while the graph is not stopped, restarts the count of
// the renderers' EC_COMPLETE events.
//
// References: the graph holds one on each of its filters; a filter only borrows the graph
// (JoinFilterGraph). Destroying the graph stops it first. Removing a filter (only while
// stopped) and destroying the graph disconnect the filter's pins, both sides, and call
// JoinFilterGraph(null) before the graph's reference goes.
//
// Threads: building and state changes are serialised by the graph lock; events may be
// posted from any thread and never take it.
#pragma once

#include "platform/baseclasses/crit_sec.h"
#include "platform/com/base_object.h"
#include "platform/com/com_ptr.h"
#include "platform/graph/graph_event_queue.h"
#include "platform/sdk/graph_interfaces.h"

#include <atomic>
#include <string>
#include <vector>

class CFilterGraph final : public CUnknown,
                           public IGraphBuilder,
                           public IMediaControl,
                           public IMediaEventEx,
                           public IMediaEventSink,
                           public IMediaSeeking {
public:
    // The creation function of a factory template: the non-delegating IUnknown of a new,
    // unreferenced graph, or null with *phr = E_OUTOFMEMORY.
    static IUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* phr);
    // A new graph, referenced once by `graph`.
    [[nodiscard]] static HRESULT Create(ComPtr<CFilterGraph>& graph);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IFilterGraph. AddFilter: E_INVALIDARG for a filter already in the graph; a null or empty
    // name becomes "0001", "0002"...; a name in use gets " 0001"... appended (and the result
    // VFW_S_DUPLICATE_NAME); names are cut to fit FILTER_INFO. RemoveFilter: VFW_E_NOT_FOUND,
    // VFW_E_NOT_STOPPED while the graph is not stopped. ConnectDirect: VFW_E_NOT_IN_GRAPH for
    // a pin of a filter outside the graph, VFW_E_INVALID_DIRECTION unless `out` is an output
    // and `in` an input pin; then out->Connect(in, type).
    STDMETHODIMP AddFilter(IBaseFilter* filter, LPCWSTR name) override;
    STDMETHODIMP RemoveFilter(IBaseFilter* filter) override;
    STDMETHODIMP EnumFilters(IEnumFilters** enumerator) override;
    STDMETHODIMP FindFilterByName(LPCWSTR name, IBaseFilter** filter) override;
    STDMETHODIMP ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP Reconnect(IPin* pin) override;
    STDMETHODIMP Disconnect(IPin* pin) override;
    STDMETHODIMP SetDefaultSyncSource() override;

    // IGraphBuilder. AddSourceFilter: the failure of CAsyncFileSource::Load (a missing file
    // gives HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)); the filter is named `filterName`, or
    // after the file without one.
    STDMETHODIMP Connect(IPin* out, IPin* in) override;
    STDMETHODIMP Render(IPin* out) override;
    STDMETHODIMP RenderFile(LPCWSTR file, LPCWSTR playList) override;
    STDMETHODIMP AddSourceFilter(LPCWSTR fileName, LPCWSTR filterName,
                                 IBaseFilter** filter) override;
    STDMETHODIMP SetLogFile(DWORD_PTR file) override;
    STDMETHODIMP Abort() override;
    STDMETHODIMP ShouldOperationContinue() override;

    // IDispatch, of IMediaControl and IMediaEventEx: not implemented.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                               DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override;

    // IMediaControl. The automation methods (RenderFile, AddSourceFilter, the collections)
    // are not implemented; StopWhenReady pauses and then stops.
    STDMETHODIMP Run() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP GetState(LONG timeoutMs, OAFilterState* state) override;
    STDMETHODIMP RenderFile(BSTR fileName) override;
    STDMETHODIMP AddSourceFilter(BSTR fileName, IDispatch** unknown) override;
    STDMETHODIMP get_FilterCollection(IDispatch** unknown) override;
    STDMETHODIMP get_RegFilterCollection(IDispatch** unknown) override;
    STDMETHODIMP StopWhenReady() override;

    // IMediaEvent / IMediaEventEx; see CGraphEventQueue. No event handle and no window
    // messages: GetEventHandle is not implemented, the notify window is accepted and unused,
    // the notify flags are only stored.
    STDMETHODIMP GetEventHandle(OAEVENT* event) override;
    STDMETHODIMP GetEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2,
                          LONG timeoutMs) override;
    STDMETHODIMP WaitForCompletion(LONG timeoutMs, LONG* eventCode) override;
    STDMETHODIMP CancelDefaultHandling(LONG eventCode) override;
    STDMETHODIMP RestoreDefaultHandling(LONG eventCode) override;
    STDMETHODIMP FreeEventParams(LONG eventCode, LONG_PTR param1, LONG_PTR param2) override;
    STDMETHODIMP SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData) override;
    STDMETHODIMP SetNotifyFlags(LONG noNotifyFlags) override;
    STDMETHODIMP GetNotifyFlags(LONG* noNotifyFlags) override;

    // IMediaEventSink, from any thread.
    STDMETHODIMP Notify(LONG eventCode, LONG_PTR param1, LONG_PTR param2) override;

    // IMediaSeeking, forwarded (see above).
    STDMETHODIMP GetCapabilities(DWORD* capabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD* capabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID* format) override;
    STDMETHODIMP QueryPreferredFormat(GUID* format) override;
    STDMETHODIMP GetTimeFormat(GUID* format) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
    STDMETHODIMP SetTimeFormat(const GUID* format) override;
    STDMETHODIMP GetDuration(LONGLONG* duration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                   const GUID* sourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                              DWORD stopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
    STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    STDMETHODIMP SetRate(double rate) override;
    STDMETHODIMP GetRate(double* rate) override;
    STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

    // Every event the filters posted, oldest first (the latest CGraphEventQueue::kMaxEvents).
    std::vector<GraphEvent> RecordedEvents() const { return events.Recorded(); }

private:
    struct Member {
        ComPtr<IBaseFilter> filter;
        std::basic_string<WCHAR> name;
    };

    CFilterGraph(LPUNKNOWN outer, HRESULT* phr);
    ~CFilterGraph() override;

    IFilterGraph* AsFilterGraph() { return static_cast<IGraphBuilder*>(this); }

    bool Contains(IBaseFilter* filter) const REQUIRES(graphLock);
    bool NameInUse(const std::basic_string<WCHAR>& name) const REQUIRES(graphLock);
    // A free name for `requested`; false when every candidate is taken.
    [[nodiscard]] bool UniqueName(LPCWSTR requested, std::basic_string<WCHAR>& name) const
        REQUIRES(graphLock);
    std::vector<ComPtr<IBaseFilter>> Filters() const REQUIRES(graphLock);
    std::vector<ComPtr<IBaseFilter>> StateChangeOrder() const REQUIRES(graphLock);
    std::size_t CountRenderers() const REQUIRES(graphLock);
    [[nodiscard]] HRESULT CheckInGraph(IPin& pin) const REQUIRES(graphLock);
    // Each takes graphLock itself. Stops every filter (the first failure is returned) and
    // records the stopped state.
    [[nodiscard]] HRESULT StopAll();
    // Pause from any state; on failure every filter is stopped again.
    [[nodiscard]] HRESULT PauseAll();
    void ReleaseAll() EXCLUDES(graphLock);

    // The filter that seeking goes to, referenced, or null.
    ComPtr<IMediaSeeking> SeekingFilter() const;
    template <typename Call>
    HRESULT Seeking(Call call) const;

    mutable CCritSec graphLock; // guards members and the state changes
    std::vector<Member> members GUARDED_BY(graphLock);
    std::atomic<FILTER_STATE> state{State_Stopped};
    std::atomic<LONG> notifyFlags{0};
    CGraphEventQueue events;
};
