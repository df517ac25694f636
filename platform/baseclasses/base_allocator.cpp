/*
 * Lends out a fixed set of media samples and takes them back. SetProperties stores what the
 * derived class grants, Commit has it build the samples, CheckOut takes an index from
 * `freeSamples` and marks it in `outstanding`, and ReleaseBuffer reverses that. One mutex guards
 * this state, and `sampleFreed` joins the two ends: a blocked CheckOut sleeps on it until a return
 * or a Decommit. Decommit leaves the samples in place while one is still out.
 */
#include "platform/baseclasses/base_allocator.h"

namespace {

constexpr LONG kMaxAlignment = 64 * 1024;

bool IsValidAlignment(LONG alignment) {
    // A power of two has a single bit set, so 16 & 15 is 0 and passes, while 24 & 23 is 16 and
    // fails. Zero would pass that test, hence the separate check.
    return alignment > 0 && alignment <= kMaxAlignment && (alignment & (alignment - 1)) == 0;
}

} // namespace

CBaseAllocator::CBaseAllocator(LPCSTR objectName, LPUNKNOWN outer, HRESULT* phr)
    : CUnknown(objectName, outer, phr) {}

CBaseAllocator::~CBaseAllocator() = default;

STDMETHODIMP CBaseAllocator::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IMemAllocator)) {
        return GetInterface(static_cast<IMemAllocator*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

STDMETHODIMP CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES* request,
                                           ALLOCATOR_PROPERTIES* actual) {
    if (!request || !actual) {
        return E_POINTER;
    }
    CAutoLock guard(&mutex);
    if (committed) {
        return VFW_E_ALREADY_COMMITTED;
    }
    if (outstandingCount > 0) {
        return VFW_E_BUFFERS_OUTSTANDING;
    }
    const ALLOCATOR_PROPERTIES wanted = *request;
    if (wanted.cBuffers < 0 || wanted.cbBuffer < 0 || wanted.cbPrefix < 0) {
        return E_INVALIDARG;
    }
    if (!IsValidAlignment(wanted.cbAlign)) {
        return VFW_E_BADALIGN;
    }
    // Filled apart from `properties`, so that a refusal by FitProperties leaves the earlier values
    // in force.
    ALLOCATOR_PROPERTIES granted{};
    const HRESULT hr = FitProperties(wanted, granted);
    if (FAILED(hr)) {
        return hr;
    }
    properties = granted;
    propertiesSet = true;
    *actual = properties;
    return S_OK;
}

STDMETHODIMP CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* out) {
    if (!out) {
        return E_POINTER;
    }
    CAutoLock guard(&mutex);
    *out = properties;
    return S_OK;
}

STDMETHODIMP CBaseAllocator::Commit() {
    CAutoLock guard(&mutex);
    if (committed) {
        return S_OK;
    }
    // SetProperties rejects only negative counts and sizes, so a granted zero is caught here.
    if (!propertiesSet || properties.cBuffers <= 0 || properties.cbBuffer <= 0) {
        return VFW_E_SIZENOTSET;
    }
    // After a Decommit with samples still out, the samples are still there to reuse.
    if (samples.empty()) {
        const auto count = static_cast<std::size_t>(properties.cBuffers);
        HRESULT hr = S_OK;
        try {
            samples.reserve(count);
            // Room for every index is made now, so that putting one back in ReleaseBuffer needs no
            // allocation.
            freeSamples.reserve(count);
            outstanding.assign(count, false);
            hr = AllocateSamples();
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
        if (FAILED(hr)) {
            // Samples added before the failure must go as well: a non-empty `samples` would make
            // the next Commit skip the allocation and succeed with a partial set.
            FreeSamples();
            return hr;
        }
    }
    committed = true;
    return S_OK;
}

void CBaseAllocator::AddSample(BYTE* buffer, LONG size) {
    samples.push_back(
        std::make_unique<CMediaSample>(static_cast<IMemAllocator*>(this), buffer, size));
    freeSamples.push_back(samples.size() - 1);
}

void CBaseAllocator::FreeSamples() {
    freeSamples.clear();
    outstanding.clear();
    samples.clear();
}

STDMETHODIMP CBaseAllocator::Decommit() {
    CAutoLock guard(&mutex);
    if (!committed) {
        return S_OK;
    }
    committed = false;
    if (outstandingCount == 0) {
        FreeSamples();
    }
    // Every waiter has to wake, see `committed` false and leave; a returned sample can serve only
    // one, so ReleaseBuffer wakes one.
    sampleFreed.NotifyAll();
    return S_OK;
}

HRESULT CBaseAllocator::CheckOut(IMediaSample** out, DWORD flags, std::size_t& index) {
    if (!out) {
        return E_POINTER;
    }
    *out = nullptr;
    // Each pass follows a wake-up: a sample came back or the allocator was decommitted.
    for (;;) {
        if (!committed) {
            return VFW_E_NOT_COMMITTED;
        }
        if (!freeSamples.empty()) {
            break;
        }
        if (flags & AM_GBF_NOWAIT) {
            return VFW_E_TIMEOUT;
        }
        // Counted under the mutex, so ReleaseBuffer knows of this waiter when it decides whether
        // to notify.
        ++checkOutWaiters;
        sampleFreed.Wait(mutex);
        --checkOutWaiters;
    }
    // Last in, first out: the sample that came back most recently is lent next.
    index = freeSamples.back();
    freeSamples.pop_back();
    outstanding[index] = true;
    ++outstandingCount;
    CMediaSample* sample = samples[index].get();
    sample->PrepareForUse();
    GetOwner()->AddRef(); // the sample's reference, dropped in ReleaseBuffer
    *out = sample;
    return S_OK;
}

STDMETHODIMP CBaseAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*,
                                       DWORD flags) {
    CAutoLock guard(&mutex);
    std::size_t index = 0;
    return CheckOut(sample, flags, index);
}

std::size_t CBaseAllocator::IndexOf(const IMediaSample* sample) const {
    std::size_t index = 0;
    while (index < samples.size() && static_cast<IMediaSample*>(samples[index].get()) != sample) {
        ++index;
    }
    return index;
}

STDMETHODIMP CBaseAllocator::ReleaseBuffer(IMediaSample* sample) {
    if (!sample) {
        return E_POINTER;
    }
    {
        CAutoLock guard(&mutex);
        const std::size_t index = IndexOf(sample);
        // A second return of the same sample stops here; otherwise its index would enter
        // `freeSamples` twice and two holders could get the same sample.
        if (index == samples.size() || !outstanding[index]) {
            return E_INVALIDARG;
        }
        outstanding[index] = false;
        --outstandingCount;
        SampleReturned(index);
        // Finishes a Decommit that found samples out. With three samples and two of them out, the
        // first return only joins `freeSamples`; the second brings the count to 0 and all three
        // are freed.
        if (!committed && outstandingCount == 0) {
            FreeSamples();
        } else {
            freeSamples.push_back(index);
            // Every sample comes back here: the wake-up is only paid for when one waits.
            if (checkOutWaiters > 0) {
                sampleFreed.NotifyOne();
            }
        }
    }
    // May destroy the allocator: nothing of it is touched afterwards.
    GetOwner()->Release();
    return S_OK;
}
