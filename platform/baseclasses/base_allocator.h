// CBaseAllocator: what every IMemAllocator of ours shares: the properties, the commit state
// and the list of samples, each handed out to one holder at a time and coming back when its
// last reference goes. A derived allocator says which properties it can grant and what
// memory its samples look at.
//
// Lifecycle: SetProperties (only while decommitted with every sample returned), Commit
// (AllocateSamples), GetBuffer / sample Release, Decommit. Decommit wakes every GetBuffer
// that waits (they fail with VFW_E_NOT_COMMITTED) and frees the samples at once or, when
// some are still out, when the last one comes back. Each sample handed out holds a
// reference on the allocator, so an allocator outlives its samples. All methods are safe
// from any thread.
#pragma once

#include "platform/baseclasses/crit_sec.h"
#include "platform/baseclasses/crit_sec_cond_var.h"
#include "platform/baseclasses/media_sample.h"
#include "platform/com/base_object.h"
#include "platform/sdk/dshow_interfaces.h"

#include <cstddef>
#include <memory>
#include <vector>

#ifndef _WIN32
// GetBuffer flags.
constexpr DWORD AM_GBF_PREVFRAMESKIPPED = 1;
constexpr DWORD AM_GBF_NOTASYNCPOINT = 2;
constexpr DWORD AM_GBF_NOWAIT = 4;
#endif

class CBaseAllocator : public CUnknown, public IMemAllocator {
public:
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // VFW_E_ALREADY_COMMITTED while committed, VFW_E_BUFFERS_OUTSTANDING while samples are
    // out, E_INVALIDARG for negative values, VFW_E_BADALIGN unless the alignment is a power
    // of two up to 64 KiB; then what FitProperties grants, which *actual receives.
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request,
                               ALLOCATOR_PROPERTIES* actual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* properties) override;
    // VFW_E_SIZENOTSET before any SetProperties (or with no buffers or zero size), else the
    // result of AllocateSamples.
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    // Blocks until a sample is free, unless `flags` has AM_GBF_NOWAIT (VFW_E_TIMEOUT then);
    // VFW_E_NOT_COMMITTED when (or once) decommitted. The times are not used.
    STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                           DWORD flags) override;
    // Takes back a sample of this allocator whose last reference went (CMediaSample calls
    // it); E_INVALIDARG for any other sample.
    STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override;

protected:
    CBaseAllocator(LPCSTR objectName, LPUNKNOWN outer, HRESULT* phr);
    // A derived destructor frees its samples (FreeSamples): none is out by then.
    ~CBaseAllocator() override;

    // The properties granted for `wanted` (valid counts and alignment), or a failure.
    [[nodiscard]] virtual HRESULT FitProperties(const ALLOCATOR_PROPERTIES& wanted,
                                                ALLOCATOR_PROPERTIES& granted) REQUIRES(mutex) = 0;
    // Makes properties.cBuffers samples with AddSample.
    [[nodiscard]] virtual HRESULT AllocateSamples() REQUIRES(mutex) = 0;
    // Drops every sample; a derived allocator frees their memory after calling this.
    virtual void FreeSamples() REQUIRES(mutex);
    // Sample `index` came back: a derived allocator lets go of what it lent it.
    virtual void SampleReturned(std::size_t) REQUIRES(mutex) {}

    // Throws std::bad_alloc.
    void AddSample(BYTE* buffer, LONG size) REQUIRES(mutex);
    // A free sample handed out to `out` with its first reference, counted out, and its
    // index; waits, and fails, as GetBuffer says.
    [[nodiscard]] HRESULT CheckOut(IMediaSample** out, DWORD flags, std::size_t& index)
        REQUIRES(mutex);
    CMediaSample& SampleAt(std::size_t index) REQUIRES(mutex) { return *samples[index]; }

    // Taken at every sample's check-out and return, and never re-entered.
    CCritSec mutex;
    ALLOCATOR_PROPERTIES properties GUARDED_BY(mutex){};

private:
    // Index of `sample` in `samples`, or samples.size() when it is not one of ours.
    std::size_t IndexOf(const IMediaSample* sample) const REQUIRES(mutex);

    CritSecCondVar sampleFreed; // a sample came back, or Decommit ran
    bool propertiesSet GUARDED_BY(mutex) = false;
    bool committed GUARDED_BY(mutex) = false;
    std::vector<std::unique_ptr<CMediaSample>> samples GUARDED_BY(mutex);
    std::vector<std::size_t> freeSamples GUARDED_BY(mutex); // indexes into samples
    std::vector<bool> outstanding GUARDED_BY(mutex);        // by index in samples
    LONG outstandingCount GUARDED_BY(mutex) = 0;
    int checkOutWaiters GUARDED_BY(mutex) = 0; // CheckOut calls waiting on sampleFreed
};
