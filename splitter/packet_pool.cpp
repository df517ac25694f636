/*
 * Recycles packets between threads through two stages. Recycle counts a packet against the byte
 * bounds and pushes it onto the lock-free `returned` list; Acquire, under `lock`, looks in the
 * size classes first and empties that list into them only on a miss. A packet's counted bytes stay
 * in `held` from its return until a taker subtracts them, so both sides must compute them alike.
 */
#include "splitter/packet_pool.h"

#include <bit>

namespace {

// Size classes of payload capacity: class 0 holds up to 64 bytes; above that every doubling
// spans four classes, (4 + j) / 4 times a power of two for j = 1..4.
constexpr int kSmallestShift = 6;
constexpr std::uint64_t kSmallestClass = std::uint64_t{1} << kSmallestShift;
constexpr int kClassesPerDoubling = 4;

// Class 16 gives doubling 3 and j 4, so 8 << 7 = 1024; class 17 gives doubling 4 and j 1, so 5 <<
// 8 = 1280.
constexpr std::uint64_t ClassCapacity(std::size_t c) {
    if (c == 0) {
        return kSmallestClass;
    }
    const auto doubling = static_cast<int>((c - 1) / kClassesPerDoubling);
    const auto j = static_cast<std::uint64_t>((c - 1) % kClassesPerDoubling) + 1;
    return (kClassesPerDoubling + j) << (kSmallestShift - 2 + doubling);
}

// The smallest class whose capacity holds `bytes`.
constexpr std::size_t ClassFor(std::uint64_t bytes) {
    if (bytes <= kSmallestClass) {
        return 0;
    }
    // Rounds up to a quarter step. For 1025 bytes the shift is 10 and the step 256, so quarter is
    // 5 and the class 17. Using bytes - 1 keeps an exact 1024 in class 16.
    const int shift = static_cast<int>(std::bit_width(bytes - 1)) - 1; // 2^shift < bytes
    const std::uint64_t step = std::uint64_t{1} << (shift - 2);
    const auto quarter = static_cast<int>((bytes + step - 1) >> (shift - 2)); // 5..8 quarters
    return static_cast<std::size_t>((shift - kSmallestShift) * kClassesPerDoubling + quarter -
                                    kClassesPerDoubling);
}

// The largest class all of whose requests `capacity` holds (0 below the smallest class: the
// payload then grows when asked for more).
constexpr std::size_t ClassServedBy(std::uint64_t capacity) {
    if (capacity < kSmallestClass) {
        return 0;
    }
    // Rounds down, unlike ClassFor: a capacity of 1279 has quarter 4 and goes to class 16, because
    // it could not hold class 17's full 1280.
    const int shift = static_cast<int>(std::bit_width(capacity)) - 1; // 2^shift <= capacity
    const auto quarter = static_cast<int>(capacity >> (shift - 2));   // 4..7: quarters of 2^shift
    return static_cast<std::size_t>((shift - 1 - kSmallestShift) * kClassesPerDoubling + quarter);
}

static_assert(ClassFor(PacketPool::kMaxKeptPayload) < PacketPool::kClassCount);
static_assert(ClassCapacity(ClassFor(1000)) == 1024 && ClassCapacity(ClassFor(1025)) == 1280);
static_assert(ClassServedBy(ClassCapacity(7)) == 7 && ClassServedBy(ClassCapacity(7) - 1) == 6);

// The capacity must not change while a packet is kept, or the amount subtracted on taking would
// differ from the amount added on return.
std::uint64_t CountedBytes(const Packet& packet) {
    return sizeof(Packet) + packet.Capacity();
}

bool IsLarge(const Packet& packet) {
    return packet.Capacity() > PacketPool::kLargePayload;
}

} // namespace

PacketPool::~PacketPool() {
    // Packets still on the returned list are moved into the classes first, so the loop below frees
    // them too.
    SortReturned();
    for (Packet*& head : kept) {
        while (Packet* packet = head) {
            head = packet->nextKept;
            delete packet;
        }
    }
}

Packet* PacketPool::TakeKept(std::size_t first) {
    for (std::size_t c = first; c < kClassCount && c <= first + kClassesAbove; ++c) {
        if (Packet* head = kept[c]) {
            kept[c] = head->nextKept;
            --keptPackets;
            taken += CountedBytes(*head);
            if (IsLarge(*head)) {
                heldLarge.fetch_sub(CountedBytes(*head), std::memory_order_relaxed);
            }
            // Batching spares the returners' cache line a write at each take. Until the batch is
            // full, `held` reads too high by `taken`, which stays below 64 KiB.
            if (taken >= kReleaseBatch) {
                held.fetch_sub(taken, std::memory_order_relaxed);
                taken = 0;
            }
            return head;
        }
    }
    return nullptr;
}

void PacketPool::SortReturned() {
    // Detaches the whole list at once. The acquire pairs with the release in Recycle, so the links
    // and packet contents written by the returning thread are visible here.
    Packet* packet = returned.exchange(nullptr, std::memory_order_acquire);
    std::size_t sorted = 0;
    for (; packet; ++sorted) {
        // Read before nextKept is reused to link the packet into its class.
        Packet* next = packet->nextKept;
        const std::size_t c = ClassServedBy(packet->Capacity());
        packet->nextKept = kept[c];
        kept[c] = packet;
        packet = next;
    }
    keptPackets += sorted;
    returnedPackets.fetch_sub(sorted, std::memory_order_relaxed);
}

PacketPtr PacketPool::Acquire(std::uint64_t payloadBytes) {
    const std::size_t first = ClassFor(payloadBytes);
    Packet* packet = nullptr;
    {
        SpinLockGuard guard(lock);
        packet = TakeKept(first);
        if (!packet) {
            SortReturned();
            packet = TakeKept(first);
        }
    }
    if (!packet) {
        // Allocated outside the spin lock, so takers do not spin while the heap works.
        packet = new Packet;
    }
    packet->PrepareForReuse(this);
    // Owned before Reserve can throw, so a failed allocation does not leak the packet.
    PacketPtr owned(packet);
    // Storage of the whole class, so that the packet comes back to the class it serves. A kept
    // packet of a class that serves the request has it already, unless it is below the
    // smallest class.
    if (payloadBytes <= kMaxKeptPayload) {
        const std::uint64_t capacity = ClassCapacity(first);
        if (owned->Capacity() < capacity) {
            owned->Reserve(capacity);
        }
    }
    return owned;
}

bool PacketPool::ReserveKept(const Packet& packet) noexcept {
    const std::uint64_t bytes = CountedBytes(packet);
    const bool large = IsLarge(packet);
    // Adds first and checks the result, so concurrent returners cannot pass the bound together. A
    // failed attempt undoes its own addition, and a failure of the total bound below also undoes
    // the large one.
    if (large &&
        heldLarge.fetch_add(bytes, std::memory_order_relaxed) + bytes > kMaxKeptLargeBytes) {
        heldLarge.fetch_sub(bytes, std::memory_order_relaxed);
        return false;
    }
    if (held.fetch_add(bytes, std::memory_order_relaxed) + bytes > kMaxKeptBytes) {
        held.fetch_sub(bytes, std::memory_order_relaxed);
        if (large) {
            heldLarge.fetch_sub(bytes, std::memory_order_relaxed);
        }
        return false;
    }
    return true;
}

void PacketPool::Recycle(Packet* packet) noexcept {
    // ReserveKept comes last because it changes the counters: once it succeeds, the packet has to
    // be kept.
    if (packet->Capacity() <= kMaxKeptPayload && ClassServedBy(packet->Capacity()) < kClassCount &&
        ReserveKept(*packet)) {
        // Counted before the push makes the packet visible, so SortReturned never subtracts a
        // packet that has not been added.
        returnedPackets.fetch_add(1, std::memory_order_relaxed);
        packet->nextKept = returned.load(std::memory_order_relaxed);
        // A failed exchange reloads the current head into nextKept, so the empty loop body simply
        // retries with the right link.
        while (!returned.compare_exchange_weak(packet->nextKept, packet, std::memory_order_release,
                                               std::memory_order_relaxed)) {
        }
        return;
    }
    delete packet;
}

std::size_t PacketPool::KeptPackets() const {
    SpinLockGuard guard(lock);
    return keptPackets + returnedPackets.load(std::memory_order_relaxed);
}

std::uint64_t PacketPool::KeptBytes() const {
    SpinLockGuard guard(lock);
    return held.load(std::memory_order_relaxed) - taken;
}
