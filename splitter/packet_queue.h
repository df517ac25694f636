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
// Count and ByteSize read a copy of the levels that every change publishes under the lock,
// without taking it: the producer's flow control asks for them at every packet, and the
// answer of a locked read is just as old by the time the caller looks at it.
#pragma once

#include "platform/crit_sec.h"
#include "platform/wintypes.h"
#include "splitter/packet.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <utility>

class PacketQueue {
public:
    // What TakeHead found: `count` is the number of elements before the take; when it is 0
    // nothing was taken. Otherwise `element` is the former head (empty for the marker).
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
    bool PushIf(PacketPtr packet, Admit admit) {
        CAutoLock guard(&lock);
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

    LONG Count() const;
    LONG ByteSize() const;
    // Destroys every queued packet and marker. Never throws.
    void Clear();

private:
    void PushLocked(PacketPtr packet);
    PacketPtr PopLocked();
    // Publishes the levels after a change; with the lock held.
    void PublishLevels();

    mutable CCritSec lock;
    std::deque<PacketPtr> packets; // guarded by lock
    std::int64_t byteTotal = 0;    // guarded by lock; PayloadSize summed over `packets`
    // Written under the lock after every change, read without it.
    std::atomic<LONG> countSeen{0};
    std::atomic<LONG> bytesSeen{0};
};
