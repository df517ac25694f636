// PacketQueue: the FIFO of packets waiting for one output pin's delivery thread.
//
// Thread-safe: the worker thread pushes, the delivery thread takes from the head, and the
// thread that begins a flush clears. An empty PacketPtr is the end-of-stream marker; it is
// kept in order like a packet and adds nothing to the byte total.
//
// Counts and byte totals are reported as signed 32-bit values, as the flow control expects.
// The byte total is kept in 64 bits and reported saturated at LONG's maximum, so no sequence
// of pushes can overflow it (the producer's per-pin cap keeps it far below in practice).
//
// Count and ByteSize read the levels without a lock: the producer's flow control asks for
// them at every packet, and the answer of a locked read is just as old by the time the
// caller looks at it.
//
// The producer and the consumer meet here at every packet, often from cores that share no
// cache, so each side keeps to cache lines of its own. Pushes go to an incoming list under
// the producer's lock; the consumer takes from an outgoing list under its own lock and
// moves the whole incoming list over, under both locks, only when the outgoing one is
// empty. Each side counts what it has put in or taken out, and the levels are the
// difference. Clear takes both locks, so it empties the queue as one step either side sees.
#pragma once

#include "platform/baseclasses/crit_sec.h"
#include "platform/sdk/wintypes.h"
#include "platform/win32/spin_lock.h"
#include "splitter/packet.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <limits>
#include <utility>

class PacketQueue {
public:
    // What TakeHead found: `count` is the number of elements before the take; when it is 0
    // nothing was taken. Otherwise `element` is the former head (empty for the marker).
    // From 2 up the count may leave out what was pushed since the consumer last moved the
    // incoming list over (its only use is to tell 0, 1 and more apart).
    struct Head {
        LONG count = 0;
        PacketPtr element;
    };

    PacketQueue() = default;
    PacketQueue(const PacketQueue&) = delete;
    PacketQueue& operator=(const PacketQueue&) = delete;

    // Appends a packet, or the marker when `packet` is empty. Throws std::bad_alloc when the
    // list cannot grow; the packet is then destroyed and the queue unchanged.
    void Push(PacketPtr packet);
    // Push only while `admit()`, evaluated under the lock, holds; otherwise the packet is
    // destroyed and false returned. A flush that changes what `admit` reads before it clears
    // the queue can then never be followed by a late push of data from before the flush.
    template <typename Admit>
    [[nodiscard]] bool PushIf(PacketPtr packet, Admit admit) EXCLUDES(lock) {
        SpinLockGuard guard(lock);
        if (!admit()) {
            return false;
        }
        PushLocked(std::move(packet));
        return true;
    }
    // Removes and returns the head. On an empty queue it returns an empty pointer and
    // changes nothing; TakeHead tells that case from the marker.
    PacketPtr Pop();
    // Reads the count and, when it is above 0, removes the head, under one hold of the lock,
    // so that a concurrent Clear cannot come between the two.
    Head TakeHead();

    // Inline: the flow control reads them at every packet.
    LONG Count() const { return SaturatedLong(Level(pushed.count, taken.count)); }
    LONG ByteSize() const { return SaturatedLong(Level(pushed.bytes, taken.bytes)); }
    // The presentation time the queue spans: the start of the newest timed packet pushed
    // less that of the oldest one still held, which is the last one taken (its delivery may
    // still be waiting for its time) or, when none was taken since the last Clear, the first
    // one pushed. 0 for an empty queue, for one without times and when times go backwards.
    // Read without a lock, like the levels.
    REFERENCE_TIME TimeSpan() const;
    // Destroys every queued packet and marker. Never throws.
    void Clear();

private:
    // Elements and PayloadSize bytes, counted as they go in or come out.
    //
    // Lock-free readers take the consumer's tally first (acquire), then the producer's
    // (relaxed). The consumer takes only elements whose push it has seen (through the
    // producer's lock), so its stores are release stores: they make those pushes visible to
    // such a reader, the producer's count read next is never below the consumer's, and a
    // full queue never reads as dry. Nothing is ordered on the producer's stores: relaxed.
    struct Tally {
        std::atomic<std::int64_t> count{0};
        std::atomic<std::int64_t> bytes{0};
        void Add(std::int64_t elements, std::int64_t size, std::memory_order order) {
            // Only the side that owns the tally writes it, under its lock.
            count.store(count.load(std::memory_order_relaxed) + elements, order);
            bytes.store(bytes.load(std::memory_order_relaxed) + size, order);
        }
    };

    static LONG SaturatedLong(std::int64_t value) {
        constexpr auto kMax = static_cast<std::int64_t>(std::numeric_limits<LONG>::max());
        return static_cast<LONG>(std::clamp<std::int64_t>(value, 0, kMax));
    }
    static std::int64_t Level(const std::atomic<std::int64_t>& in,
                              const std::atomic<std::int64_t>& out) {
        // The consumer's count first, with acquire: it pairs with the consumer's release
        // stores (Tally::Add, Clear), after which the producer's count can only be as large or
        // larger, so the difference never falls below what was in the queue at some moment.
        const std::int64_t gone = out.load(std::memory_order_acquire);
        return in.load(std::memory_order_relaxed) - gone;
    }

    void PushLocked(PacketPtr packet) REQUIRES(lock);
    // The head of the outgoing list, after moving the incoming list over when it is empty;
    // or null.
    PacketPtr PopLocked() REQUIRES(takeLock);
    // The elements in the queue now.
    std::int64_t CountLocked() const REQUIRES(takeLock);

    // The producer's side. A spin lock: its sections are a few stores, entered at every
    // packet, and even a critical section's lock and unlock cost more than the push itself.
    mutable SpinLock lock;
    std::deque<PacketPtr> incoming GUARDED_BY(lock);
    Tally pushed; // written under lock, read without it
    // Start times, written under the side's lock and read without it; kNoTime for none.
    std::atomic<REFERENCE_TIME> firstPushedStart{kNoTime}; // since the last Clear
    std::atomic<REFERENCE_TIME> lastPushedStart{kNoTime};
    // The consumer's side, on cache lines of its own.
    alignas(64) mutable CCritSec takeLock;
    std::deque<PacketPtr> outgoing GUARDED_BY(takeLock);
    Tally taken;                                         // written under takeLock, read without it
    std::atomic<REFERENCE_TIME> lastTakenStart{kNoTime}; // since the last Clear
};
