// CMediaSample: the IMediaSample of our allocators, a window on a buffer the allocator lends
// it, with the sample's times, flags and optional media type. When the last reference goes,
// the sample returns itself to its allocator (ReleaseBuffer); it never deletes itself.
#pragma once

#include "platform/sdk/dshow_interfaces.h"

#include <atomic>

#ifndef _WIN32
// GetTime: a start time without a stop time (the stop reported is start + 1).
constexpr HRESULT VFW_S_NO_STOP_TIME = MakeHResult(0x00040270);
#endif

class CMediaSample final : public IMediaSample {
public:
    // `buffer` of `size` bytes is lent by `allocator`, which owns the sample and outlives it.
    CMediaSample(IMemAllocator* allocator, BYTE* buffer, LONG size);
    ~CMediaSample();
    CMediaSample(const CMediaSample&) = delete;
    CMediaSample& operator=(const CMediaSample&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetPointer(BYTE** buffer) override;
    STDMETHODIMP_(LONG) GetSize() override;
    // VFW_E_SAMPLE_TIME_NOT_SET without a start time; VFW_S_NO_STOP_TIME without a stop.
    STDMETHODIMP GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    // A null start clears both times; a null stop clears only the stop.
    STDMETHODIMP SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    STDMETHODIMP IsSyncPoint() override;
    STDMETHODIMP SetSyncPoint(BOOL syncPoint) override;
    STDMETHODIMP IsPreroll() override;
    STDMETHODIMP SetPreroll(BOOL preroll) override;
    STDMETHODIMP_(LONG) GetActualDataLength() override;
    // VFW_E_BUFFER_OVERFLOW outside 0 .. GetSize().
    STDMETHODIMP SetActualDataLength(LONG length) override;
    // A task-memory copy (DeleteMediaType) with S_OK, or null with S_FALSE without a type.
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** type) override;
    // Copies the type; null removes it.
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* type) override;
    STDMETHODIMP IsDiscontinuity() override;
    STDMETHODIMP SetDiscontinuity(BOOL discontinuity) override;
    // VFW_E_MEDIA_TIME_NOT_SET when not set.
    STDMETHODIMP GetMediaTime(LONGLONG* start, LONGLONG* stop) override;
    // A null start clears the media times; otherwise both are needed.
    STDMETHODIMP SetMediaTime(LONGLONG* start, LONGLONG* stop) override;

    // Allocator side, under the allocator's lock: readies the sample to be handed out with
    // one reference, no times, no flags, no type and the whole buffer as its data length.
    void PrepareForUse();
    // Allocator side, while no one else holds the sample: it looks at `size` bytes at
    // `buffer` from now on, all of them its data.
    void SetPointer(BYTE* newBuffer, LONG newSize);

private:
    void ClearMediaType();

    IMemAllocator* const allocator;
    BYTE* buffer;
    LONG size;
    std::atomic<ULONG> refCount{0};
    // The properties below belong to the one holder of the sample at a time.
    LONG actualLength;
    bool timeValid = false;
    bool stopValid = false;
    bool mediaTimeValid = false;
    bool syncPoint = false;
    bool preroll = false;
    bool discontinuity = false;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    LONGLONG mediaStart = 0;
    LONGLONG mediaStop = 0;
    AM_MEDIA_TYPE* mediaType = nullptr; // task memory (CreateMediaType)
};
