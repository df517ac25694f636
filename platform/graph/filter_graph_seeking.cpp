// CFilterGraph: IMediaSeeking, passed to the parser of the graph.
#include "platform/graph/filter_graph.h"

#include "platform/graph/filter_topology.h"

// Searches under the graph lock but hands back a counted reference, so the filter found stays
// alive even if another thread removes it from the graph before the caller is done with it.
ComPtr<IMediaSeeking> CFilterGraph::SeekingFilter() const {
    CAutoLock guard(&graphLock);
    for (const Member& member : members) {
        ComPtr<IMediaSeeking> seeking;
        if (FAILED(member.filter.As(IID_IMediaSeeking, seeking)) || !seeking) {
            continue;
        }
        // Inputs count whether connected or not. A source that exposes IMediaSeeking but has 0
        // inputs is passed over, and the search goes on to the next member.
        if (CountPins(*member.filter.Get()).inputs > 0) {
            return seeking;
        }
    }
    return {};
}

// Runs `call` on the filter that seeking goes to. The lock was released when SeekingFilter
// returned, so a seek that waits for streaming threads doesn't block state changes, while the
// local reference keeps the interface valid until `call` returns. Defined in this source file, the
// template can be used only by the methods here.
template <typename Call>
HRESULT CFilterGraph::Seeking(Call call) const {
    const ComPtr<IMediaSeeking> seeking = SeekingFilter();
    return seeking ? call(*seeking.Get()) : E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::GetCapabilities(DWORD* capabilities) {
    // As in the other forwarding methods, arguments go on unchecked: a null pointer is for the
    // filter to judge, and its result comes back unchanged.
    return Seeking([&](IMediaSeeking& s) { return s.GetCapabilities(capabilities); });
}

STDMETHODIMP CFilterGraph::CheckCapabilities(DWORD* capabilities) {
    return Seeking([&](IMediaSeeking& s) { return s.CheckCapabilities(capabilities); });
}

STDMETHODIMP CFilterGraph::IsFormatSupported(const GUID* format) {
    return Seeking([&](IMediaSeeking& s) { return s.IsFormatSupported(format); });
}

STDMETHODIMP CFilterGraph::QueryPreferredFormat(GUID* format) {
    return Seeking([&](IMediaSeeking& s) { return s.QueryPreferredFormat(format); });
}

STDMETHODIMP CFilterGraph::GetTimeFormat(GUID* format) {
    return Seeking([&](IMediaSeeking& s) { return s.GetTimeFormat(format); });
}

STDMETHODIMP CFilterGraph::IsUsingTimeFormat(const GUID* format) {
    return Seeking([&](IMediaSeeking& s) { return s.IsUsingTimeFormat(format); });
}

STDMETHODIMP CFilterGraph::SetTimeFormat(const GUID* format) {
    return Seeking([&](IMediaSeeking& s) { return s.SetTimeFormat(format); });
}

STDMETHODIMP CFilterGraph::GetDuration(LONGLONG* duration) {
    return Seeking([&](IMediaSeeking& s) { return s.GetDuration(duration); });
}

STDMETHODIMP CFilterGraph::GetStopPosition(LONGLONG* stop) {
    return Seeking([&](IMediaSeeking& s) { return s.GetStopPosition(stop); });
}

STDMETHODIMP CFilterGraph::GetCurrentPosition(LONGLONG* current) {
    return Seeking([&](IMediaSeeking& s) { return s.GetCurrentPosition(current); });
}

STDMETHODIMP CFilterGraph::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                             LONGLONG source, const GUID* sourceFormat) {
    return Seeking([&](IMediaSeeking& s) {
        return s.ConvertTimeFormat(target, targetFormat, source, sourceFormat);
    });
}

STDMETHODIMP CFilterGraph::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                        DWORD stopFlags) {
    // A value counts only if its pointer is given and its positioning bits are not zero. With
    // `current` set, AM_SEEKING_AbsolutePositioning (1) masked by 3 gives 1, a positioning;
    // AM_SEEKING_SeekToKeyFrame (4) alone gives 0, so the completion count is left as it is.
    const bool positions = (current && (currentFlags & AM_SEEKING_PositioningBitsMask) != 0) ||
                           (stop && (stopFlags & AM_SEEKING_PositioningBitsMask) != 0);
    if (positions) {
        // Before the seek: the renderers may reach the new end of stream before it returns.
        CAutoLock guard(&graphLock);
        // A stopped graph needs nothing here, because PauseAll starts the count itself on leaving
        // the stopped state.
        if (state.load() != State_Stopped) {
            events.StartPlayback(CountRenderers());
        }
    }
    // The guard's block has ended, so the filter is called without the graph lock.
    return Seeking(
        [&](IMediaSeeking& s) { return s.SetPositions(current, currentFlags, stop, stopFlags); });
}

STDMETHODIMP CFilterGraph::GetPositions(LONGLONG* current, LONGLONG* stop) {
    return Seeking([&](IMediaSeeking& s) { return s.GetPositions(current, stop); });
}

STDMETHODIMP CFilterGraph::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    return Seeking([&](IMediaSeeking& s) { return s.GetAvailable(earliest, latest); });
}

STDMETHODIMP CFilterGraph::SetRate(double rate) {
    // Unlike a positioning seek, a rate change leaves the count of completions alone.
    return Seeking([&](IMediaSeeking& s) { return s.SetRate(rate); });
}

STDMETHODIMP CFilterGraph::GetRate(double* rate) {
    return Seeking([&](IMediaSeeking& s) { return s.GetRate(rate); });
}

STDMETHODIMP CFilterGraph::GetPreroll(LONGLONG* preroll) {
    return Seeking([&](IMediaSeeking& s) { return s.GetPreroll(preroll); });
}
