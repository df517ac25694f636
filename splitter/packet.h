// Packet: one demultiplexed sample on its way from the demux loop to an output pin.
//
// A packet has exactly one owner at a time (PacketPtr): the producer, the routing, a pin's
// queue, the pin's delivery thread. Whoever drops it destroys it: a packet that came from a
// PacketPool goes back to it, any other is deleted. An empty PacketPtr in a queue is the
// end-of-stream marker.
#pragma once

#include "platform/baseclasses/media_type.h"
#include "platform/sdk/wintypes.h"
#include "splitter/reference_time.h"

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

class Packet;
class PacketPool;

// Destroys a packet, or hands it back to the pool it came from. Converts from the default
// deleter, so that a std::unique_ptr made with std::make_unique becomes a PacketPtr.
struct PacketDeleter {
    PacketDeleter() noexcept = default;
    template <typename U>
    PacketDeleter(const std::default_delete<U>&) noexcept {}
    void operator()(Packet* packet) const noexcept;
};

class Packet {
public:
    Packet() = default;
    virtual ~Packet();
    Packet(const Packet&) = delete;
    Packet& operator=(const Packet&) = delete;

    // The low 32 bits of the payload's byte count; queue accounting uses this.
    virtual ULONG PayloadSize() const;

    std::uint64_t Size() const noexcept { return payload.size(); }
    // Bytes the payload can hold without allocating.
    std::uint64_t Capacity() const noexcept { return payload.capacity(); }
    bool IsEmpty() const noexcept { return payload.empty(); }
    BYTE* Data() noexcept { return payload.data(); }
    const BYTE* Data() const noexcept { return payload.data(); }

    // The payload operations throw std::bad_alloc when the bytes cannot be held; the packet
    // is then unchanged. Callers catch it before any interface boundary.
    void Reserve(std::uint64_t count);
    // New bytes are zero.
    void Resize(std::uint64_t count);
    // New bytes are left unset: for a caller that writes every one of them, so that a large
    // payload is not written twice.
    void ResizeForOverwrite(std::uint64_t count) {
        payload.resize(HoldableCount(count, payload.max_size()));
    }
    // `bytes` must not point into this packet's own payload.
    void Append(const BYTE* bytes, std::uint64_t count);

    DWORD trackNumber = 0;
    // Set by the routing at a track's first packet, by the producer where the time line was
    // repaired; never cleared on the way.
    BOOL discontinuity = FALSE;
    BOOL syncPoint = FALSE;
    REFERENCE_TIME startTime = kNoTime;
    REFERENCE_TIME stopTime = kNoTime; // meaningful only when startTime is present
    // A stream format change downstream has accepted: the sample carries it, and the pin's
    // connection type becomes it.
    std::unique_ptr<CMediaType> mediaType;

private:
    friend class PacketPool;
    friend struct PacketDeleter;

    // The count as a vector size, or std::bad_alloc when no vector can hold it.
    static std::size_t HoldableCount(std::uint64_t count, std::size_t maxSize) {
        if (count > maxSize) {
            throw std::bad_alloc();
        }
        return static_cast<std::size_t>(count);
    }

    // A kept packet handed out again: fresh fields and an empty payload that keeps its
    // storage. Inline: the pool does this for every packet.
    void PrepareForReuse(PacketPool* owner) noexcept {
        payload.clear();
        trackNumber = 0;
        discontinuity = FALSE;
        syncPoint = FALSE;
        startTime = kNoTime;
        stopTime = kNoTime;
        mediaType.reset();
        pool = owner;
        nextKept = nullptr;
    }

    // Elements made without a value are left unset (ResizeForOverwrite).
    template <typename T>
    struct UnsetAllocator : std::allocator<T> {
        template <typename U>
        struct rebind {
            using other = UnsetAllocator<U>;
        };
        UnsetAllocator() = default;
        template <typename U>
        UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
        template <typename U>
        void construct(U* p) noexcept {
            ::new (static_cast<void*>(p)) U;
        }
        template <typename U, typename... Args>
        void construct(U* p, Args&&... args) {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    };

    std::vector<BYTE, UnsetAllocator<BYTE>> payload;
    PacketPool* pool = nullptr; // where the packet goes back when dropped; none: deleted
    Packet* nextKept = nullptr; // the pool's list while the packet is kept there
};

using PacketPtr = std::unique_ptr<Packet, PacketDeleter>;
