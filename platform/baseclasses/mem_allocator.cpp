#include "platform/baseclasses/mem_allocator.h"

#include <cstdint>
#include <limits>
#include <new>

namespace {

constexpr LONG kMaxAlignment = 64 * 1024;

bool IsValidAlignment(LONG alignment) {
    return alignment > 0 && alignment <= kMaxAlignment && (alignment & (alignment - 1)) == 0;
}

std::int64_t RoundUp(std::int64_t value, std::int64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

BYTE* AlignPointer(BYTE* pointer, std::size_t alignment) {
    const auto address = reinterpret_cast<std::uintptr_t>(pointer);
    const std::size_t padding = (alignment - address % alignment) % alignment;
    return pointer + padding;
}

} // namespace

HRESULT CMemAllocator::CreateInstance(ComPtr<IMemAllocator>& allocator) {
    allocator.Reset();
    auto* created = new (std::nothrow) CMemAllocator("CMemAllocator", nullptr, nullptr);
    if (!created) {
        return E_OUTOFMEMORY;
    }
    allocator = ComPtr<IMemAllocator>(created);
    return S_OK;
}

IUnknown* CMemAllocator::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    auto* created = new (std::nothrow) CMemAllocator("CMemAllocator", outer, phr);
    if (!created) {
        if (phr) {
            *phr = E_OUTOFMEMORY;
        }
        return nullptr;
    }
    return created->NonDelegatingUnknown();
}

CMemAllocator::CMemAllocator(LPCSTR objectName, LPUNKNOWN outer, HRESULT* phr)
    : CUnknown(objectName, outer, phr) {}

// Every sample holds a reference on the allocator, so none is out by now.
CMemAllocator::~CMemAllocator() {
    FreeBuffers();
}

STDMETHODIMP CMemAllocator::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IMemAllocator)) {
        return GetInterface(static_cast<IMemAllocator*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

STDMETHODIMP CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request,
                                          ALLOCATOR_PROPERTIES* actual) {
    if (!request || !actual) {
        return E_POINTER;
    }
    MutexLock guard(mutex);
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
    // Buffer and prefix together fill whole alignment units.
    const std::int64_t stride =
        RoundUp(std::int64_t{wanted.cbBuffer} + wanted.cbPrefix, wanted.cbAlign);
    if (stride > std::numeric_limits<LONG>::max()) {
        return E_INVALIDARG;
    }
    properties = wanted;
    properties.cbBuffer = static_cast<LONG>(stride - wanted.cbPrefix);
    propertiesSet = true;
    *actual = properties;
    return S_OK;
}

STDMETHODIMP CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* out) {
    if (!out) {
        return E_POINTER;
    }
    MutexLock guard(mutex);
    *out = properties;
    return S_OK;
}

STDMETHODIMP CMemAllocator::Commit() {
    MutexLock guard(mutex);
    if (committed) {
        return S_OK;
    }
    if (!propertiesSet || properties.cBuffers <= 0 || properties.cbBuffer <= 0) {
        return VFW_E_SIZENOTSET;
    }
    // After a Decommit with samples still out, the buffers are still there to reuse.
    if (samples.empty()) {
        const HRESULT hr = AllocateBuffers();
        if (FAILED(hr)) {
            return hr;
        }
    }
    committed = true;
    return S_OK;
}

HRESULT CMemAllocator::AllocateBuffers() {
    const auto count = static_cast<std::size_t>(properties.cBuffers);
    const auto alignment = static_cast<std::size_t>(properties.cbAlign);
    const auto prefix = static_cast<std::size_t>(properties.cbPrefix);
    const std::size_t stride = static_cast<std::size_t>(properties.cbBuffer) + prefix;
    if (count > (std::numeric_limits<std::size_t>::max() - alignment) / stride) {
        return E_OUTOFMEMORY;
    }
    try {
        memory = std::make_unique<BYTE[]>(count * stride + alignment - 1);
        BYTE* next = AlignPointer(memory.get(), alignment);
        samples.reserve(count);
        freeSamples.reserve(count);
        outstanding.assign(count, false);
        for (std::size_t i = 0; i < count; ++i, next += stride) {
            samples.push_back(std::make_unique<CMediaSample>(static_cast<IMemAllocator*>(this),
                                                             next + prefix, properties.cbBuffer));
            freeSamples.push_back(samples.back().get());
        }
    } catch (const std::bad_alloc&) {
        FreeBuffers();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void CMemAllocator::FreeBuffers() {
    freeSamples.clear();
    outstanding.clear();
    samples.clear();
    memory.reset();
}

STDMETHODIMP CMemAllocator::Decommit() {
    MutexLock guard(mutex);
    if (!committed) {
        return S_OK;
    }
    committed = false;
    if (outstandingCount == 0) {
        FreeBuffers();
    }
    sampleFreed.NotifyAll();
    return S_OK;
}

STDMETHODIMP CMemAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*,
                                      DWORD flags) {
    if (!sample) {
        return E_POINTER;
    }
    *sample = nullptr;
    MutexLock guard(mutex);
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
        sampleFreed.Wait(mutex);
    }
    CMediaSample* taken = freeSamples.back();
    freeSamples.pop_back();
    outstanding[IndexOf(taken)] = true;
    ++outstandingCount;
    taken->PrepareForUse();
    GetOwner()->AddRef(); // the sample's reference, dropped in ReleaseBuffer
    *sample = taken;
    return S_OK;
}

std::size_t CMemAllocator::IndexOf(const IMediaSample* sample) const {
    std::size_t index = 0;
    while (index < samples.size() && static_cast<IMediaSample*>(samples[index].get()) != sample) {
        ++index;
    }
    return index;
}

STDMETHODIMP CMemAllocator::ReleaseBuffer(IMediaSample* sample) {
    if (!sample) {
        return E_POINTER;
    }
    {
        MutexLock guard(mutex);
        const std::size_t index = IndexOf(sample);
        if (index == samples.size() || !outstanding[index]) {
            return E_INVALIDARG;
        }
        outstanding[index] = false;
        --outstandingCount;
        if (!committed && outstandingCount == 0) {
            FreeBuffers();
        } else {
            freeSamples.push_back(samples[index].get());
            sampleFreed.NotifyOne();
        }
    }
    // May destroy the allocator: nothing of it is touched afterwards.
    GetOwner()->Release();
    return S_OK;
}
