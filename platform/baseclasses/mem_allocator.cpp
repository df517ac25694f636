/*
 * Carves all samples of an allocator out of one heap block. FitProperties settles a distance
 * between buffers that is a multiple of the alignment, and AllocateSamples relies on it to step
 * from one sample to the next after aligning only the first. FreeSamples undoes this in the
 * opposite order.
 */
#include "platform/baseclasses/mem_allocator.h"

#include <cstdint>
#include <limits>
#include <new>

namespace {

std::int64_t RoundUp(std::int64_t value, std::int64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

BYTE* AlignPointer(BYTE* pointer, std::size_t alignment) {
    const auto address = reinterpret_cast<std::uintptr_t>(pointer);
    // The outer modulus turns a full unit of padding into none for an aligned address. With
    // alignment 16, address 1003 gets 5 bytes and 1008 gets 0.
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
    : CBaseAllocator(objectName, outer, phr) {}

// Every sample holds a reference on the allocator, so none is out by now.
CMemAllocator::~CMemAllocator() {
    // Called here because the base destructor can no longer reach this class's override.
    FreeSamples();
}

HRESULT CMemAllocator::FitProperties(const ALLOCATOR_PROPERTIES& wanted,
                                     ALLOCATOR_PROPERTIES& granted) {
    // Buffer and prefix together fill whole alignment units.
    const std::int64_t stride =
        RoundUp(std::int64_t{wanted.cbBuffer} + wanted.cbPrefix, wanted.cbAlign);
    if (stride > std::numeric_limits<LONG>::max()) {
        return E_INVALIDARG;
    }
    granted = wanted;
    granted.cbBuffer = static_cast<LONG>(stride - wanted.cbPrefix);
    return S_OK;
}

HRESULT CMemAllocator::AllocateSamples() {
    const auto count = static_cast<std::size_t>(properties.cBuffers);
    const auto alignment = static_cast<std::size_t>(properties.cbAlign);
    const auto prefix = static_cast<std::size_t>(properties.cbPrefix);
    const std::size_t stride = static_cast<std::size_t>(properties.cbBuffer) + prefix;
    // Dividing keeps count * stride + alignment - 1, computed below, from wrapping around.
    if (count > (std::numeric_limits<std::size_t>::max() - alignment) / stride) {
        return E_OUTOFMEMORY;
    }
    // The extra alignment - 1 bytes cover the worst padding: 4 strides of 1024 at alignment 256
    // take 4351 bytes.
    memory = std::make_unique<BYTE[]>(count * stride + alignment - 1);
    BYTE* next = AlignPointer(memory.get(), alignment);
    // The prefix lies just before the pointer each sample gets, so it is the prefix, not the
    // buffer, that starts on the aligned address.
    for (std::size_t i = 0; i < count; ++i, next += stride) {
        AddSample(next + prefix, properties.cbBuffer);
    }
    return S_OK;
}

void CMemAllocator::FreeSamples() {
    // The samples point into the block, so they go before it does.
    CBaseAllocator::FreeSamples();
    memory.reset();
}
