/*
 * Carries one buffer and its properties from an allocator to whoever holds the sample. The
 * allocator calls PrepareForUse before handing it out; holders then set times, flags, length and
 * type through the IMediaSample methods. The Release that drops the count to zero passes the
 * sample back through ReleaseBuffer, so the same object can serve again. Optional properties have
 * their own valid flags, and the stored values mean nothing while the flag is false.
 */
#include "platform/baseclasses/media_sample.h"
#include "platform/baseclasses/media_type.h"

#include <limits>

CMediaSample::CMediaSample(IMemAllocator* allocator, BYTE* buffer, LONG size)
    : allocator(allocator), buffer(buffer), size(size), actualLength(size) {}

CMediaSample::~CMediaSample() {
    ClearMediaType();
}

STDMETHODIMP CMediaSample::QueryInterface(REFIID iid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMediaSample)) {
        *object = static_cast<IMediaSample*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CMediaSample::AddRef() {
    return ++refCount;
}

STDMETHODIMP_(ULONG) CMediaSample::Release() {
    // Kept in a local because the count must still be returned after the sample may be gone.
    const ULONG count = --refCount;
    // The allocator may destroy the sample here: nothing of it is touched afterwards.
    if (count == 0) {
        allocator->ReleaseBuffer(this);
    }
    return count;
}

void CMediaSample::PrepareForUse() {
    // Stored outright rather than added, as the count is zero while the allocator has the sample.
    refCount.store(1);
    actualLength = size;
    timeValid = stopValid = mediaTimeValid = false;
    syncPoint = preroll = discontinuity = false;
    if (mediaType) {
        ClearMediaType();
    }
}

// Size and data length change together, so the data length cannot exceed the new buffer.
void CMediaSample::SetPointer(BYTE* newBuffer, LONG newSize) {
    buffer = newBuffer;
    size = newSize;
    actualLength = newSize;
}

void CMediaSample::ClearMediaType() {
    DeleteMediaType(mediaType);
    mediaType = nullptr;
}

STDMETHODIMP CMediaSample::GetPointer(BYTE** out) {
    if (!out) {
        return E_POINTER;
    }
    *out = buffer;
    return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetSize() {
    return size;
}

STDMETHODIMP CMediaSample::GetTime(REFERENCE_TIME* startOut, REFERENCE_TIME* stopOut) {
    if (!startOut || !stopOut) {
        return E_POINTER;
    }
    if (!timeValid) {
        return VFW_E_SAMPLE_TIME_NOT_SET;
    }
    *startOut = start;
    // A start of 100 without a stop is reported as 100 to 101. At the largest REFERENCE_TIME the
    // stop equals the start, because adding 1 would overflow.
    if (stopValid) {
        *stopOut = stop;
        return S_OK;
    }
    *stopOut = start == std::numeric_limits<REFERENCE_TIME>::max() ? start : start + 1;
    return VFW_S_NO_STOP_TIME;
}

STDMETHODIMP CMediaSample::SetTime(REFERENCE_TIME* startIn, REFERENCE_TIME* stopIn) {
    timeValid = startIn != nullptr;
    // A stop given without a start is ignored, so stopValid implies timeValid.
    stopValid = timeValid && stopIn != nullptr;
    if (timeValid) {
        start = *startIn;
    }
    if (stopValid) {
        stop = *stopIn;
    }
    return S_OK;
}

STDMETHODIMP CMediaSample::IsSyncPoint() {
    return syncPoint ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetSyncPoint(BOOL value) {
    syncPoint = value != FALSE;
    return S_OK;
}

STDMETHODIMP CMediaSample::IsPreroll() {
    return preroll ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetPreroll(BOOL value) {
    preroll = value != FALSE;
    return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetActualDataLength() {
    return actualLength;
}

STDMETHODIMP CMediaSample::SetActualDataLength(LONG length) {
    if (length < 0 || length > size) {
        return VFW_E_BUFFER_OVERFLOW;
    }
    actualLength = length;
    return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaType(AM_MEDIA_TYPE** out) {
    if (!out) {
        return E_POINTER;
    }
    *out = nullptr;
    // S_FALSE passes SUCCEEDED, so callers must test for S_OK or a non-null pointer before using
    // the type.
    if (!mediaType) {
        return S_FALSE;
    }
    *out = CreateMediaType(mediaType);
    return *out ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CMediaSample::SetMediaType(AM_MEDIA_TYPE* type) {
    // The old type goes first: when the copy fails, the sample is left with no type rather than
    // the previous one.
    ClearMediaType();
    if (!type) {
        return S_OK;
    }
    mediaType = CreateMediaType(type);
    return mediaType ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CMediaSample::IsDiscontinuity() {
    return discontinuity ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetDiscontinuity(BOOL value) {
    discontinuity = value != FALSE;
    return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaTime(LONGLONG* startOut, LONGLONG* stopOut) {
    if (!startOut || !stopOut) {
        return E_POINTER;
    }
    if (!mediaTimeValid) {
        return VFW_E_MEDIA_TIME_NOT_SET;
    }
    *startOut = mediaStart;
    *stopOut = mediaStop;
    return S_OK;
}

STDMETHODIMP CMediaSample::SetMediaTime(LONGLONG* startIn, LONGLONG* stopIn) {
    if (!startIn) {
        mediaTimeValid = false;
        return S_OK;
    }
    // Checked before anything is stored, so a missing stop leaves earlier media times as they
    // were.
    if (!stopIn) {
        return E_POINTER;
    }
    mediaStart = *startIn;
    mediaStop = *stopIn;
    mediaTimeValid = true;
    return S_OK;
}
