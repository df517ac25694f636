// CPacketAllocator: the output pin's own allocator, whose samples are the packets themselves,
// so that a packet's payload reaches downstream without being copied again.
//
// A sample lent a packet looks at the packet's payload (its size is the payload's, so
// SetActualDataLength cannot go beyond it) and holds the packet until its last reference
// goes; the packet then returns to its pool. The pin offers the allocator read-only. Samples
// from GetBuffer (a downstream that asks for buffers of its own) hold a fresh packet of the
// agreed buffer size.
//
// Lifetime: each sample out holds a reference on the allocator, and the allocator holds the
// packet pool, so a sample released on any thread after its filter stopped or was destroyed
// still returns its packet safely. Thread-safe.
#pragma once

#include "platform/baseclasses/base_allocator.h"
#include "platform/com/com_ptr.h"
#include "splitter/packet.h"
#include "splitter/packet_pool.h"

#include <cstddef>
#include <memory>
#include <vector>

class CPacketAllocator final : public CBaseAllocator {
public:
    // Alignment of every packet payload (the default one of operator new).
    static constexpr LONG kPayloadAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

    // A new allocator over `pool` (not null), referenced once by `allocator`.
    [[nodiscard]] static HRESULT Create(std::shared_ptr<PacketPool> pool,
                                        ComPtr<CPacketAllocator>& allocator);

    // A sample lent `packet`, waiting for a free one as GetBuffer does (with `flags`). On
    // success the sample owns the packet; on failure `packet` is left with the caller.
    // VFW_E_BUFFER_OVERFLOW for an empty payload or one beyond a sample's size. The sample
    // comes with no times, media times, flags or type.
    [[nodiscard]] HRESULT GetPacketSample(PacketPtr& packet, IMediaSample** sample,
                                          DWORD flags = 0);
    // A sample lent a fresh packet of the agreed buffer size, its bytes zero.
    STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                           DWORD flags) override;

private:
    explicit CPacketAllocator(std::shared_ptr<PacketPool> pool);
    ~CPacketAllocator() override;

    // A payload has no room before it and the default alignment: VFW_E_BADALIGN for a larger
    // alignment, E_INVALIDARG for a prefix. The buffer size is only what GetBuffer lends.
    HRESULT FitProperties(const ALLOCATOR_PROPERTIES& wanted,
                          ALLOCATOR_PROPERTIES& granted) override REQUIRES(mutex);
    // Samples that look at nothing until a packet is lent.
    HRESULT AllocateSamples() override REQUIRES(mutex);
    void FreeSamples() override REQUIRES(mutex);
    void SampleReturned(std::size_t index) override REQUIRES(mutex);

    const std::shared_ptr<PacketPool> pool;
    std::vector<PacketPtr> lent GUARDED_BY(mutex); // by sample index
};
