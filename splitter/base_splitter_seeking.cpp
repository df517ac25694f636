// The filter's IMediaSeeking: reference time only, no current-position reports.
#include "splitter/base_splitter.h"

namespace {

// AM_SEEKING_CanGetCurrentPos is left out because GetCurrentPosition returns E_NOTIMPL; the mask
// has to stay in step with what the methods below really answer.
constexpr DWORD kCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetStopPos |
                                AM_SEEKING_CanGetDuration;

} // namespace

STDMETHODIMP CBaseSplitter::GetCapabilities(DWORD* capabilities) {
    if (!capabilities) {
        return E_POINTER;
    }
    *capabilities = kCapabilities;
    return S_OK;
}

STDMETHODIMP CBaseSplitter::CheckCapabilities(DWORD* capabilities) {
    if (!capabilities) {
        return E_POINTER;
    }
    // The mask is both input and output. Asking for AM_SEEKING_CanSeekAbsolute |
    // AM_SEEKING_CanGetCurrentPos (0x9) leaves 0x1 in it and returns S_FALSE; when nothing asked
    // for is supported, E_FAIL leaves it as it came.
    const DWORD requested = *capabilities;
    if (requested == 0) {
        return S_OK;
    }
    const DWORD supported = requested & kCapabilities;
    if (supported == 0) {
        return E_FAIL;
    }
    if (supported == requested) {
        return S_OK;
    }
    *capabilities = supported;
    return S_FALSE;
}

STDMETHODIMP CBaseSplitter::IsFormatSupported(const GUID* format) {
    if (!format) {
        return E_POINTER;
    }
    // S_FALSE is a success code, so a caller has to compare with S_OK; SUCCEEDED would accept any
    // format.
    return IsEqualGUID(*format, TIME_FORMAT_MEDIA_TIME) ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseSplitter::QueryPreferredFormat(GUID* format) {
    return GetTimeFormat(format);
}

STDMETHODIMP CBaseSplitter::GetTimeFormat(GUID* format) {
    if (!format) {
        return E_POINTER;
    }
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

STDMETHODIMP CBaseSplitter::IsUsingTimeFormat(const GUID* format) {
    return IsFormatSupported(format);
}

STDMETHODIMP CBaseSplitter::SetTimeFormat(const GUID* format) {
    // Nothing is stored, as media time is the only format; null and S_FALSE both become
    // E_INVALIDARG.
    return format && IsFormatSupported(format) == S_OK ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CBaseSplitter::GetDuration(LONGLONG* out) {
    if (!out) {
        return E_POINTER;
    }
    *out = duration;
    return S_OK;
}

// The duration, not the stop of the current segment.
STDMETHODIMP CBaseSplitter::GetStopPosition(LONGLONG* stop) {
    return GetDuration(stop);
}

STDMETHODIMP CBaseSplitter::GetCurrentPosition(LONGLONG*) {
    return E_NOTIMPL;
}

STDMETHODIMP CBaseSplitter::ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) {
    return E_NOTIMPL;
}

STDMETHODIMP CBaseSplitter::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                         DWORD stopFlags) {
    // The filter names itself as the caller, while a pin passes its own pointer, so lastSeek gets
    // a different identity for each.
    return SetPositionsInternal(this, current, currentFlags, stop, stopFlags);
}

STDMETHODIMP CBaseSplitter::GetPositions(LONGLONG* current, LONGLONG* stop) {
    // Either pointer may be null. After a seek with no worker running, currentPosition already
    // holds the new target, but segmentStop keeps its old value until the worker's next
    // PositionSegment.
    if (current) {
        *current = currentPosition;
    }
    if (stop) {
        *stop = segmentStop;
    }
    return S_OK;
}

STDMETHODIMP CBaseSplitter::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    if (earliest) {
        *earliest = 0;
    }
    // Unlike earliest, latest is required: null gives E_POINTER, after earliest has been written.
    return GetDuration(latest);
}

// Takes effect from the next delivered packet and the next announced segment.
STDMETHODIMP CBaseSplitter::SetRate(double newRate) {
    // Zero and negative rates are refused too, and the previous rate stays in force.
    if (!(newRate > 0.0)) { // refuses NaN as well
        return E_INVALIDARG;
    }
    rate = newRate;
    return S_OK;
}

STDMETHODIMP CBaseSplitter::GetRate(double* out) {
    if (!out) {
        return E_POINTER;
    }
    *out = rate;
    return S_OK;
}

STDMETHODIMP CBaseSplitter::GetPreroll(LONGLONG* preroll) {
    if (!preroll) {
        return E_POINTER;
    }
    *preroll = 0;
    return S_OK;
}
