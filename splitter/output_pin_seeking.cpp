// The output pin's IMediaSeeking: the filter's, with this pin as the caller of a seek, so
// that the same request arriving through several pins is carried out once.
#include "splitter/base_splitter.h"
#include "splitter/base_splitter_output_pin.h"

STDMETHODIMP CBaseSplitterOutputPin::GetCapabilities(DWORD* capabilities) {
    return splitter->GetCapabilities(capabilities);
}

// The filter narrows the mask in place, so the pin's caller sees the reduced mask along with
// S_FALSE.
STDMETHODIMP CBaseSplitterOutputPin::CheckCapabilities(DWORD* capabilities) {
    return splitter->CheckCapabilities(capabilities);
}

STDMETHODIMP CBaseSplitterOutputPin::IsFormatSupported(const GUID* format) {
    return splitter->IsFormatSupported(format);
}

STDMETHODIMP CBaseSplitterOutputPin::QueryPreferredFormat(GUID* format) {
    return splitter->QueryPreferredFormat(format);
}

STDMETHODIMP CBaseSplitterOutputPin::GetTimeFormat(GUID* format) {
    return splitter->GetTimeFormat(format);
}

STDMETHODIMP CBaseSplitterOutputPin::IsUsingTimeFormat(const GUID* format) {
    return splitter->IsUsingTimeFormat(format);
}

// The pin keeps no format of its own: acceptance depends on the filter's single supported format,
// and a refusal changes nothing.
STDMETHODIMP CBaseSplitterOutputPin::SetTimeFormat(const GUID* format) {
    return splitter->SetTimeFormat(format);
}

STDMETHODIMP CBaseSplitterOutputPin::GetDuration(LONGLONG* duration) {
    return splitter->GetDuration(duration);
}

// Yields the duration, as the filter's method does; the stop of the current segment comes from
// GetPositions.
STDMETHODIMP CBaseSplitterOutputPin::GetStopPosition(LONGLONG* stop) {
    return splitter->GetStopPosition(stop);
}

STDMETHODIMP CBaseSplitterOutputPin::GetCurrentPosition(LONGLONG* current) {
    return splitter->GetCurrentPosition(current);
}

STDMETHODIMP CBaseSplitterOutputPin::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                                       LONGLONG source, const GUID* sourceFormat) {
    return splitter->ConvertTimeFormat(target, targetFormat, source, sourceFormat);
}

STDMETHODIMP CBaseSplitterOutputPin::SetPositions(LONGLONG* current, DWORD currentFlags,
                                                  LONGLONG* stop, DWORD stopFlags) {
    // Goes to SetPositionsInternal directly, because the filter's SetPositions would pass the
    // filter as the caller and the pins would look the same to lastSeek. A seek carried out here
    // moves the whole filter: with the worker running, all output pins are flushed, not just this
    // one.
    return splitter->SetPositionsInternal(this, current, currentFlags, stop, stopFlags);
}

STDMETHODIMP CBaseSplitterOutputPin::GetPositions(LONGLONG* current, LONGLONG* stop) {
    return splitter->GetPositions(current, stop);
}

STDMETHODIMP CBaseSplitterOutputPin::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    return splitter->GetAvailable(earliest, latest);
}

STDMETHODIMP CBaseSplitterOutputPin::SetRate(double newRate) {
    // The rate belongs to the filter, so setting it through one pin affects the time scaling on
    // every pin; SendPacket reads it afresh for each packet with a start time.
    return splitter->SetRate(newRate);
}

STDMETHODIMP CBaseSplitterOutputPin::GetRate(double* out) {
    return splitter->GetRate(out);
}

STDMETHODIMP CBaseSplitterOutputPin::GetPreroll(LONGLONG* preroll) {
    return splitter->GetPreroll(preroll);
}
