// CMemAllocator: the standard memory allocator (IMemAllocator) with its CMediaSample pool.
//
// Lifecycle: SetProperties (only while decommitted with every sample returned), Commit
// (allocates the buffers), GetBuffer / sample Release, Decommit. Decommit wakes every
// GetBuffer that waits (they fail with VFW_E_NOT_COMMITTED) and frees the buffers at once
// or, when samples are still out, when the last one comes back. Each sample handed out
// holds a reference on the allocator. All methods are safe from any thread.
#pragma once

#include "platform/baseclasses/media_sample.h"
#include "platform/com/base_object.h"
#include "platform/com/com_ptr.h"
#include "platform/sdk/dshow_interfaces.h"
#include "platform/win32/cond_var.h"
#include "platform/win32/mutex.h"

#include <memory>
#include <vector>

#ifndef _WIN32
// GetBuffer flags.
constexpr DWORD AM_GBF_PREVFRAMESKIPPED = 1;
constexpr DWORD AM_GBF_NOTASYNCPOINT = 2;
constexpr DWORD AM_GBF_NOWAIT = 4;
#endif

class CMemAllocator final : public CUnknown, public IMemAllocator {
public:
    // A new allocator, referenced once by `allocator`.
    [[nodiscard]] static HRESULT CreateInstance(ComPtr<IMemAllocator>& allocator);
    // The creation function of a factory template: the non-delegating IUnknown of a new,
    // unreferenced allocator, or null with *phr = E_OUTOFMEMORY.
    static IUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* phr);

    CMemAllocator(LPCSTR objectName, LPUNKNOWN outer, HRESULT* phr);
    ~CMemAllocator() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // VFW_E_ALREADY_COMMITTED while committed, VFW_E_BUFFERS_OUTSTANDING while samples are
    // out, E_INVALIDARG for negative values or sizes beyond 32 bits, VFW_E_BADALIGN unless
    // the alignment is a power of two up to 64 KiB. The buffer size plus prefix is rounded up
    // to the alignment; *actual receives what will be allocated (the buffer size excluding
    // the prefix).
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request,
                               ALLOCATOR_PROPERTIES* actual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* properties) override;
    // VFW_E_SIZENOTSET before any SetProperties (or with no buffers or zero size);
    // E_OUTOFMEMORY when the buffers cannot be allocated.
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    // Blocks until a sample is free, unless `flags` has AM_GBF_NOWAIT (VFW_E_TIMEOUT then);
    // VFW_E_NOT_COMMITTED when (or once) decommitted. The times are not used.
    STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                           DWORD flags) override;
    // Takes back a sample of this allocator whose last reference went (CMediaSample calls
    // it); E_INVALIDARG for any other sample.
    STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override;

private:
    // The destructor calls FreeBuffers without the lock: no sample is out by then.
    [[nodiscard]] HRESULT AllocateBuffers() REQUIRES(mutex);
    void FreeBuffers() REQUIRES(mutex);
    // Index of `sample` in `samples`, or samples.size() when it is not one of ours.
    std::size_t IndexOf(const IMediaSample* sample) const REQUIRES(mutex);

    Mutex mutex;
    CondVar sampleFreed; // a sample came back, or Decommit ran
    ALLOCATOR_PROPERTIES properties GUARDED_BY(mutex){};
    bool propertiesSet GUARDED_BY(mutex) = false;
    bool committed GUARDED_BY(mutex) = false;
    std::unique_ptr<BYTE[]> memory GUARDED_BY(mutex);
    std::vector<std::unique_ptr<CMediaSample>> samples GUARDED_BY(mutex);
    std::vector<CMediaSample*> freeSamples GUARDED_BY(mutex);
    std::vector<bool> outstanding GUARDED_BY(mutex); // by index in samples
    LONG outstandingCount GUARDED_BY(mutex) = 0;
};
