/*
 * Lends packets downstream as media samples without copying them: a checked-out sample is pointed
 * at a packet's payload, and `lent` holds the packet under the sample's index until the sample
 * returns. GetBuffer takes a packet from the pool and then follows the same GetPacketSample path.
 * Both steps of a loan happen under `mutex`.
 */
#include "splitter/packet_allocator.h"

#include <limits>
#include <new>
#include <utility>

HRESULT CPacketAllocator::Create(std::shared_ptr<PacketPool> pool,
                                 ComPtr<CPacketAllocator>& allocator) {
    allocator.Reset();
    if (!pool) {
        return E_POINTER;
    }
    auto* created = new (std::nothrow) CPacketAllocator(std::move(pool));
    if (!created) {
        return E_OUTOFMEMORY;
    }
    allocator = ComPtr<CPacketAllocator>(created);
    return S_OK;
}

CPacketAllocator::CPacketAllocator(std::shared_ptr<PacketPool> pool)
    : CBaseAllocator("CPacketAllocator", nullptr, nullptr), pool(std::move(pool)) {}

// Every sample holds a reference on the allocator, so none is out by now.
CPacketAllocator::~CPacketAllocator() {
    FreeSamples();
}

HRESULT CPacketAllocator::FitProperties(const ALLOCATOR_PROPERTIES& wanted,
                                        ALLOCATOR_PROPERTIES& granted) {
    if (wanted.cbAlign > kPayloadAlignment) {
        return VFW_E_BADALIGN;
    }
    if (wanted.cbPrefix > 0) {
        return E_INVALIDARG;
    }
    granted = wanted;
    return S_OK;
}

HRESULT CPacketAllocator::AllocateSamples() {
    // One slot per sample, sized up front, so lending and returning index `lent` without growing
    // it.
    lent.resize(static_cast<std::size_t>(properties.cBuffers));
    for (LONG i = 0; i < properties.cBuffers; ++i) {
        AddSample(nullptr, 0);
    }
    return S_OK;
}

void CPacketAllocator::FreeSamples() {
    CBaseAllocator::FreeSamples();
    lent.clear();
}

// Under the allocator's lock: the packet goes back to a pool that recycles without waiting.
void CPacketAllocator::SampleReturned(std::size_t index) {
    // Cleared before the packet is released, so an idle sample never points at storage the pool
    // may hand out again.
    SampleAt(index).SetPointer(nullptr, 0);
    lent[index].reset();
}

HRESULT CPacketAllocator::GetPacketSample(PacketPtr& packet, IMediaSample** sample, DWORD flags) {
    if (!packet || packet->IsEmpty() ||
        packet->Size() > static_cast<std::uint64_t>(std::numeric_limits<LONG>::max())) {
        if (sample) {
            *sample = nullptr;
        }
        return VFW_E_BUFFER_OVERFLOW;
    }
    CAutoLock guard(&mutex);
    std::size_t index = 0;
    const HRESULT hr = CheckOut(sample, flags, index);
    if (hr == S_OK) {
        // Address and size are read before the move empties `packet`. The size check above keeps
        // this cast from truncating.
        SampleAt(index).SetPointer(packet->Data(), static_cast<LONG>(packet->Size()));
        lent[index] = std::move(packet);
    }
    return hr;
}

STDMETHODIMP CPacketAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*,
                                         DWORD flags) {
    if (!sample) {
        return E_POINTER;
    }
    *sample = nullptr;
    LONG bufferSize = 0;
    {
        // Held only to copy the size, so the pool is called without the lock. Should the size
        // change meanwhile, the sample still matches its packet, whose own size it takes.
        CAutoLock guard(&mutex);
        bufferSize = properties.cbBuffer;
    }
    if (bufferSize <= 0) {
        return VFW_E_NOT_COMMITTED; // a committed allocator has a size
    }
    PacketPtr packet;
    try {
        packet = pool->Acquire(static_cast<std::uint64_t>(bufferSize));
        // Acquire returns an empty payload, which GetPacketSample would refuse.
        packet->Resize(static_cast<std::uint64_t>(bufferSize));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return GetPacketSample(packet, sample, flags);
}
