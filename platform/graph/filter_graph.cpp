/*
 * Holds a graph's filters with their unique names and connects, finds and removes them. AddFilter
 * settles a name, lets the filter join, and only then records it as a member; RemoveFilter and
 * ReleaseAll go the other way, disconnecting pins before the filter leaves. The member list is
 * guarded by graphLock, which the public methods take and the private lookup helpers expect to be
 * held already. Where a reference may be the last one, it is dropped after the lock is released.
 */
#include "platform/graph/filter_graph.h"

#include "platform/graph/enum_filters.h"
#include "platform/graph/filter_topology.h"
#include "platform/source/async_file_source.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {

using WideString = std::basic_string<WCHAR>;

// Room for the terminator of FILTER_INFO::achName.
constexpr std::size_t kMaxNameUnits = MAX_FILTER_NAME - 1;
// Generated names and suffixes run from 0001 to this.
constexpr int kMaxNameNumber = 9999;
// Must stay wide enough for kMaxNameNumber, since NameNumber drops any higher digits.
constexpr int kNameNumberDigits = 4;

bool IsHighSurrogate(WCHAR unit) {
    return unit >= 0xD800 && unit < 0xDC00;
}

// The first `units` code units of `name`, without half of a surrogate pair at the cut.
WideString CutName(const WideString& name, std::size_t units) {
    WideString cut = name.substr(0, units);
    // Only a real cut can split a pair, so a name that fits is returned unchanged. Cutting to 3
    // units where the third and fourth form a pair leaves 2.
    if (cut.size() < name.size() && !cut.empty() && IsHighSurrogate(cut.back())) {
        cut.pop_back();
    }
    return cut;
}

// Fills the digits from the right, padding with zeros: 42 gives "0042".
WideString NameNumber(int number) {
    WideString digits(kNameNumberDigits, WCHAR('0'));
    for (int i = kNameNumberDigits - 1; i >= 0; --i, number /= 10) {
        digits[static_cast<std::size_t>(i)] = static_cast<WCHAR>(WCHAR('0') + number % 10);
    }
    return digits;
}

} // namespace

IUnknown* CFilterGraph::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    auto* graph = new (std::nothrow) CFilterGraph(outer, phr);
    if (!graph) {
        if (phr) {
            *phr = E_OUTOFMEMORY;
        }
        return nullptr;
    }
    // The non-delegating IUnknown is returned so that an outer object can control the graph's own
    // lifetime when aggregating it.
    return graph->NonDelegatingUnknown();
}

HRESULT CFilterGraph::Create(ComPtr<CFilterGraph>& graph) {
    auto* created = new (std::nothrow) CFilterGraph(nullptr, nullptr);
    // The ComPtr constructor accepts null, so after a failed allocation `graph` is simply empty.
    graph = ComPtr<CFilterGraph>(created);
    return created ? S_OK : E_OUTOFMEMORY;
}

CFilterGraph::CFilterGraph(LPUNKNOWN outer, HRESULT* phr) : CUnknown("CFilterGraph", outer, phr) {}

CFilterGraph::~CFilterGraph() {
    // Nobody is left to hear of a filter that fails to stop.
    static_cast<void>(StopAll());
    // Comes after StopAll, which needs the filters still to be members and connected.
    ReleaseAll();
}

STDMETHODIMP CFilterGraph::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    // One pointer serves both identifiers because IGraphBuilder derives from IFilterGraph;
    // IMediaEventEx covers IMediaEvent in the same way below.
    if (IsEqualIID(iid, IID_IFilterGraph) || IsEqualIID(iid, IID_IGraphBuilder)) {
        return GetInterface(static_cast<IGraphBuilder*>(this), object);
    }
    if (IsEqualIID(iid, IID_IMediaControl)) {
        return GetInterface(static_cast<IMediaControl*>(this), object);
    }
    if (IsEqualIID(iid, IID_IMediaEvent) || IsEqualIID(iid, IID_IMediaEventEx)) {
        return GetInterface(static_cast<IMediaEventEx*>(this), object);
    }
    if (IsEqualIID(iid, IID_IMediaEventSink)) {
        return GetInterface(static_cast<IMediaEventSink*>(this), object);
    }
    if (IsEqualIID(iid, IID_IMediaSeeking)) {
        return GetInterface(static_cast<IMediaSeeking*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// Empties the graph in three passes: disconnect all pins, tell each filter it has left, then drop
// the references.
void CFilterGraph::ReleaseAll() {
    std::vector<Member> released;
    {
        CAutoLock guard(&graphLock);
        // Connections hold references both ways, so every one goes before the filters do.
        for (const Member& member : members) {
            DisconnectPins(*member.filter.Get());
        }
        for (const Member& member : members) {
            // By the DirectShow rules a filter keeps its graph pointer without a reference, so it
            // would be left dangling if it were not told to clear it.
            member.filter->JoinFilterGraph(nullptr, nullptr);
        }
        // `released` outlives the locked block, so the filters' final Release calls run without
        // graphLock held.
        released.swap(members);
    }
}

// Compares interface pointers directly, without asking for IUnknown. The caller holds graphLock.
bool CFilterGraph::Contains(IBaseFilter* filter) const {
    return std::any_of(members.begin(), members.end(),
                       [filter](const Member& member) { return member.filter.Get() == filter; });
}

bool CFilterGraph::NameInUse(const WideString& name) const {
    return std::any_of(members.begin(), members.end(),
                       [&name](const Member& member) { return member.name == name; });
}

// Tries the requested name first, then numbered forms: with "Video" taken, the next choice is
// "Video 0001", then "Video 0002". A null or empty request gives "0001" and so on, without the
// space. Returns false once all numbers are in use; `name` then holds the last attempt and must
// not be used.
bool CFilterGraph::UniqueName(LPCWSTR requested, WideString& name) const {
    const WideString base = requested ? WideString(requested) : WideString();
    if (!base.empty()) {
        name = CutName(base, kMaxNameUnits);
        if (!NameInUse(name)) {
            return true;
        }
    }
    const WideString separator = base.empty() ? WideString() : WideString(1, WCHAR(' '));
    for (int number = 1; number <= kMaxNameNumber; ++number) {
        const WideString suffix = separator + NameNumber(number);
        // The base is shortened, never the number, so a long name still ends in its full suffix: "
        // 0001" takes 5 units and leaves the base kMaxNameUnits - 5.
        name = CutName(base, kMaxNameUnits - suffix.size()) + suffix;
        if (!NameInUse(name)) {
            return true;
        }
    }
    return false;
}

std::vector<ComPtr<IBaseFilter>> CFilterGraph::Filters() const {
    std::vector<ComPtr<IBaseFilter>> filters;
    filters.reserve(members.size());
    for (const Member& member : members) {
        filters.push_back(member.filter);
    }
    return filters;
}

STDMETHODIMP CFilterGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
    if (!filter) {
        return E_POINTER;
    }
    try {
        CAutoLock guard(&graphLock);
        // A filter may be a member only once; a second entry would make it join and leave twice.
        if (Contains(filter)) {
            return E_INVALIDARG;
        }
        WideString unique;
        if (!UniqueName(name, unique)) {
            return VFW_E_DUPLICATE_NAME;
        }
        // Compared with the cut request, so shortening alone does not count as a rename. A caller
        // who gave no name is not told of the generated one either.
        const bool renamed = name && *name && unique != CutName(name, kMaxNameUnits);
        members.reserve(members.size() + 1); // nothing below may fail once the filter joined
        // The filter learns its final name here, before the graph records it. If it refuses, the
        // member list is still unchanged.
        const HRESULT hr = filter->JoinFilterGraph(AsFilterGraph(), unique.c_str());
        if (FAILED(hr)) {
            return hr;
        }
        // The ComPtr takes the graph's own reference; the caller keeps the one it had.
        members.push_back(Member{ComPtr<IBaseFilter>(filter), std::move(unique)});
        return renamed ? VFW_S_DUPLICATE_NAME : S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

STDMETHODIMP CFilterGraph::RemoveFilter(IBaseFilter* filter) {
    if (!filter) {
        return E_POINTER;
    }
    ComPtr<IBaseFilter> removed; // released after the lock
    {
        CAutoLock guard(&graphLock);
        const auto found = std::find_if(members.begin(), members.end(), [filter](const Member& m) {
            return m.filter.Get() == filter;
        });
        if (found == members.end()) {
            return VFW_E_NOT_FOUND;
        }
        // Membership is tested first, so an unknown filter gives VFW_E_NOT_FOUND even while the
        // graph runs.
        if (state.load() != State_Stopped) {
            return VFW_E_NOT_STOPPED;
        }
        DisconnectPins(*filter);
        filter->JoinFilterGraph(nullptr, nullptr);
        // Taking the reference out first means that erasing the entry releases nothing under the
        // lock.
        removed = std::move(found->filter);
        members.erase(found);
    }
    return S_OK;
}

STDMETHODIMP CFilterGraph::EnumFilters(IEnumFilters** enumerator) {
    if (!enumerator) {
        return E_POINTER;
    }
    *enumerator = nullptr;
    try {
        CAutoLock guard(&graphLock);
        // Filters() copies the members with a reference on each, so the enumerator can be used
        // after the lock is gone.
        return CEnumFilters::Create(Filters(), enumerator);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

STDMETHODIMP CFilterGraph::FindFilterByName(LPCWSTR name, IBaseFilter** filter) {
    if (!filter) {
        return E_POINTER;
    }
    *filter = nullptr;
    if (!name) {
        return E_POINTER;
    }
    CAutoLock guard(&graphLock);
    for (const Member& member : members) {
        // The match is exact, including case. A filter whose name was cut or numbered by AddFilter
        // is found only under that final name.
        if (member.name == name) {
            *filter = member.filter.Get();
            (*filter)->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT CFilterGraph::CheckInGraph(IPin& pin) const {
    // PinFilter hands back an owned reference, which keeps the filter alive during the check; a
    // pin without a filter counts as outside the graph.
    const ComPtr<IBaseFilter> owner = PinFilter(pin);
    return owner && Contains(owner.Get()) ? S_OK : VFW_E_NOT_IN_GRAPH;
}

STDMETHODIMP CFilterGraph::ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) {
    if (!out || !in) {
        return E_POINTER;
    }
    CAutoLock guard(&graphLock);
    HRESULT hr = CheckInGraph(*out);
    if (SUCCEEDED(hr)) {
        hr = CheckInGraph(*in);
    }
    if (FAILED(hr)) {
        return hr;
    }
    // Both start with the wrong direction, so a pin that reports success without setting its value
    // is still refused.
    PIN_DIRECTION outDirection = PINDIR_INPUT;
    PIN_DIRECTION inDirection = PINDIR_OUTPUT;
    if (FAILED(out->QueryDirection(&outDirection)) || FAILED(in->QueryDirection(&inDirection)) ||
        outDirection != PINDIR_OUTPUT || inDirection != PINDIR_INPUT) {
        return VFW_E_INVALID_DIRECTION;
    }
    // The output pin drives the connection. A null type, as Connect passes, leaves the choice of
    // media type to the pins.
    return out->Connect(in, type);
}

STDMETHODIMP CFilterGraph::Reconnect(IPin*) {
    return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::Disconnect(IPin* pin) {
    if (!pin) {
        return E_POINTER;
    }
    CAutoLock guard(&graphLock);
    // Acts on this pin alone; the graph makes no call on the pin at the other end.
    return pin->Disconnect();
}

STDMETHODIMP CFilterGraph::SetDefaultSyncSource() {
    return S_OK; // the graph runs without a clock
}

STDMETHODIMP CFilterGraph::Connect(IPin* out, IPin* in) {
    return ConnectDirect(out, in, nullptr);
}

STDMETHODIMP CFilterGraph::Render(IPin*) {
    return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::RenderFile(LPCWSTR, LPCWSTR) {
    return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::AddSourceFilter(LPCWSTR fileName, LPCWSTR filterName,
                                           IBaseFilter** filter) {
    if (!filter) {
        return E_POINTER;
    }
    *filter = nullptr;
    if (!fileName) {
        return E_POINTER;
    }
    ComPtr<CAsyncFileSource> source;
    HRESULT hr = CAsyncFileSource::Create(source);
    if (SUCCEEDED(hr)) {
        // The file is loaded before the filter is added, so a file that cannot be loaded never
        // changes the graph. On failure the ComPtr releases the source.
        hr = source->Load(fileName, nullptr);
    }
    if (SUCCEEDED(hr)) {
        // Without a filter name the file name is used, and is cut or numbered like any other.
        hr = AddFilter(source.Get(), filterName ? filterName : fileName);
    }
    if (FAILED(hr)) {
        return hr;
    }
    *filter = source.Get();
    (*filter)->AddRef();
    // Not simply S_OK: AddFilter's VFW_S_DUPLICATE_NAME reaches the caller this way.
    return hr;
}

// The handle is accepted and ignored; nothing is logged.
STDMETHODIMP CFilterGraph::SetLogFile(DWORD_PTR) {
    return S_OK;
}

STDMETHODIMP CFilterGraph::Abort() {
    return S_OK;
}

// S_OK means carry on, so a filter that asks during a long operation is never told to stop, not
// even after Abort.
STDMETHODIMP CFilterGraph::ShouldOperationContinue() {
    return S_OK;
}
