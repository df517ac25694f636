/*
 * Passes packets from producer to consumer through two lists: pushes append to `incoming`, and a
 * take swaps that list into `outgoing` once the latter runs empty. The tallies only grow, and the
 * queue's level is pushed less taken. Wherever both locks are needed, takeLock comes before
 * `lock`; the reverse order could deadlock.
 */
#include "splitter/packet_queue.h"

#include <algorithm>

namespace {

std::int64_t AccountedSize(const PacketPtr& packet) {
    return packet ? packet->PayloadSize() : 0;
}

REFERENCE_TIME StartOf(const PacketPtr& packet) {
    return packet ? packet->startTime : kNoTime;
}

} // namespace

void PacketQueue::Push(PacketPtr packet) {
    SpinLockGuard guard(lock);
    PushLocked(std::move(packet));
}

PacketPtr PacketQueue::Pop() {
    CAutoLock guard(&takeLock);
    return PopLocked();
}

PacketQueue::Head PacketQueue::TakeHead() {
    CAutoLock guard(&takeLock);
    Head head;
    // Pushes can only raise the level and other takes are shut out by takeLock, so a count above 0
    // guarantees that PopLocked finds an element.
    head.count = SaturatedLong(CountLocked());
    if (head.count > 0) {
        head.element = PopLocked();
    }
    return head;
}

REFERENCE_TIME PacketQueue::TimeSpan() const {
    const REFERENCE_TIME newest = lastPushedStart.load(std::memory_order_relaxed);
    const REFERENCE_TIME taken = lastTakenStart.load(std::memory_order_relaxed);
    // With starts 100, 200 and 300 pushed, the span is 200 both before and after 100 is taken, and
    // 100 once 200 is taken.
    const REFERENCE_TIME oldest =
        taken != kNoTime ? taken : firstPushedStart.load(std::memory_order_relaxed);
    if (Count() == 0 || newest == kNoTime || oldest == kNoTime) {
        return 0;
    }
    return std::max<REFERENCE_TIME>(0, SaturatingSub(newest, oldest));
}

void PacketQueue::Clear() {
    // The packets are destroyed after the locks are released: handing them back to their
    // pool need not hold up the producer.
    std::deque<PacketPtr> droppedIncoming;
    // Both lists are declared ahead of the guards because locals are destroyed in reverse order.
    std::deque<PacketPtr> droppedOutgoing;
    CAutoLock takeGuard(&takeLock);
    SpinLockGuard guard(lock);
    droppedIncoming.swap(incoming);
    droppedOutgoing.swap(outgoing);
    // What is left in the counts cancels out.
    taken.count.store(pushed.count.load(std::memory_order_relaxed), std::memory_order_release);
    taken.bytes.store(pushed.bytes.load(std::memory_order_relaxed), std::memory_order_release);
    firstPushedStart.store(kNoTime, std::memory_order_relaxed);
    lastPushedStart.store(kNoTime, std::memory_order_relaxed);
    lastTakenStart.store(kNoTime, std::memory_order_relaxed);
}

void PacketQueue::PushLocked(PacketPtr packet) {
    const std::int64_t size = AccountedSize(packet);
    const REFERENCE_TIME start = StartOf(packet);
    // Size and start are read before this move. Counting follows it, so a throw from push_back
    // leaves the tallies unchanged.
    incoming.push_back(std::move(packet));
    pushed.Add(1, size, std::memory_order_relaxed);
    if (start != kNoTime) {
        if (firstPushedStart.load(std::memory_order_relaxed) == kNoTime) {
            firstPushedStart.store(start, std::memory_order_relaxed);
        }
        lastPushedStart.store(start, std::memory_order_relaxed);
    }
}

std::int64_t PacketQueue::CountLocked() const {
    // The outgoing elements are the consumer's own; the producer's count is read only when
    // they are too few to tell 0, 1 and more apart.
    if (outgoing.size() >= 2) {
        return static_cast<std::int64_t>(outgoing.size());
    }
    return Level(pushed.count, taken.count);
}

PacketPtr PacketQueue::PopLocked() {
    if (outgoing.empty()) {
        SpinLockGuard guard(lock);
        // Swapping costs the same however many packets wait, so the producer's lock is held only
        // briefly.
        outgoing.swap(incoming);
    }
    if (outgoing.empty()) {
        return nullptr;
    }
    PacketPtr head = std::move(outgoing.front());
    outgoing.pop_front();
    // The end-of-stream marker counts as one element of 0 bytes, and it leaves lastTakenStart as
    // it was.
    taken.Add(1, AccountedSize(head), std::memory_order_release);
    if (const REFERENCE_TIME start = StartOf(head); start != kNoTime) {
        lastTakenStart.store(start, std::memory_order_relaxed);
    }
    return head;
}
