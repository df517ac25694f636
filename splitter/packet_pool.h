// PacketPool: packets that come back after delivery, kept with their payload storage for the
// next packets of the filter that made them.
//
// The worker thread takes packets from the pool for every tag, and the delivery threads
// (and flushes) hand them back when they are done with them, so in steady state a run makes
// no heap allocation per packet and no memory travels from one thread's heap to another's.
// What the pool keeps is bounded: at most kMaxKeptBytes of packets and payload capacity
// together, and no packet whose payload capacity exceeds kMaxKeptPayload; anything beyond is
// freed at once.
//
// Packets are kept in size classes by payload capacity, four classes to each doubling, and a
// request is served from its own class or the next few, so a packet is never handed out with
// more than about twice the capacity it needs.
//
// The worker and a delivery thread meet here at every packet, so the two sides share as
// little as they can: a packet handed back is pushed onto a lock-free list, and the taking
// side sorts that list into its size classes (guarded by a lock that only takers use) when
// the class it wants is empty. The byte bound is one counter that a returner raises before
// it keeps a packet; a taker lowers it in batches, which only ever keeps the bound tighter.
//
// Thread-safe. The pool must outlive every packet it hands out: the filter that owns it
// destroys its pins (and their queues) first, and a packet lent to a sample keeps the pool
// through the sample's allocator (CPacketAllocator).
#pragma once

#include "platform/win32/spin_lock.h"
#include "splitter/packet.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

class PacketPool {
public:
    static constexpr std::uint64_t kMaxKeptBytes = 4 * 1024 * 1024;
    // Of those, packets with more than kLargePayload of capacity take at most
    // kMaxKeptLargeBytes: large packets that come back after the queues filled up in a burst
    // would otherwise sit beside the next burst's fresh ones of other sizes and raise the
    // peak memory, while small ones are cheap to keep and costly to allocate one by one.
    static constexpr std::uint64_t kLargePayload = 16 * 1024;
    static constexpr std::uint64_t kMaxKeptLargeBytes = 1024 * 1024;
    static constexpr std::uint64_t kMaxKeptPayload = 1024 * 1024;

    PacketPool() = default;
    ~PacketPool();
    PacketPool(const PacketPool&) = delete;
    PacketPool& operator=(const PacketPool&) = delete;

    // A new or recycled packet: untimed, unflagged, track 0, an empty payload that can
    // usually grow to `payloadBytes` without allocating. Throws std::bad_alloc.
    PacketPtr Acquire(std::uint64_t payloadBytes);

    // What the pool holds now: packets, and their bytes as counted against kMaxKeptBytes.
    std::size_t KeptPackets() const;
    std::uint64_t KeptBytes() const;

    static constexpr std::size_t kClassCount = 64;

private:
    friend struct PacketDeleter;
    // Takes back a packet that this pool handed out; keeps it or destroys it.
    void Recycle(Packet* packet) noexcept;
    // Counts a returned packet against the bounds; false (nothing counted) when it would
    // exceed one.
    bool ReserveKept(const Packet& packet) noexcept;

    // Classes above a request's own that may serve it: up to twice its size.
    static constexpr std::size_t kClassesAbove = 4;
    // Bytes a taker removes before it lowers the shared counter.
    static constexpr std::uint64_t kReleaseBatch = 64 * 1024;

    // The first kept packet that serves a request of size class `first`, unlinked; or null.
    Packet* TakeKept(std::size_t first) REQUIRES(lock);
    // Moves the returned packets into their classes.
    void SortReturned() REQUIRES(lock);

    mutable SpinLock lock; // the taking side
    // Per class, a list linked through nextKept.
    std::array<Packet*, kClassCount> kept GUARDED_BY(lock){};
    std::size_t keptPackets GUARDED_BY(lock) = 0;
    // Bytes taken from `held` but not yet subtracted from it.
    std::uint64_t taken GUARDED_BY(lock) = 0;

    // The returning side, on a cache line of its own.
    alignas(64) std::atomic<Packet*> returned{nullptr}; // linked through nextKept
    std::atomic<std::size_t> returnedPackets{0};
    std::atomic<std::uint64_t> held{0};      // counted bytes of kept and returned packets
    std::atomic<std::uint64_t> heldLarge{0}; // the part of them in large packets
};
