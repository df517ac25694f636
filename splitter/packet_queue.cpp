#include "splitter/packet_queue.h"

#include <algorithm>
#include <limits>

namespace {

LONG SaturatedLong(std::uint64_t value) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<LONG>::max());
    return static_cast<LONG>(std::min(value, kMax));
}

std::int64_t AccountedSize(const PacketPtr& packet) {
    return packet ? packet->PayloadSize() : 0;
}

} // namespace

void PacketQueue::Push(PacketPtr packet) {
    CAutoLock guard(&lock);
    PushLocked(std::move(packet));
}

PacketPtr PacketQueue::Pop() {
    CAutoLock guard(&lock);
    return PopLocked();
}

PacketQueue::Head PacketQueue::TakeHead() {
    CAutoLock guard(&lock);
    Head head;
    head.count = SaturatedLong(packets.size());
    if (head.count > 0) {
        head.element = PopLocked();
    }
    return head;
}

LONG PacketQueue::Count() const {
    return countSeen.load(std::memory_order_relaxed);
}

LONG PacketQueue::ByteSize() const {
    return bytesSeen.load(std::memory_order_relaxed);
}

void PacketQueue::Clear() {
    // The packets are destroyed after the lock is released: handing them back to their pool
    // need not hold up the producer.
    std::deque<PacketPtr> dropped;
    CAutoLock guard(&lock);
    dropped.swap(packets);
    byteTotal = 0;
    PublishLevels();
}

void PacketQueue::PushLocked(PacketPtr packet) {
    const std::int64_t size = AccountedSize(packet);
    packets.push_back(std::move(packet));
    byteTotal += size;
    PublishLevels();
}

PacketPtr PacketQueue::PopLocked() {
    if (packets.empty()) {
        return nullptr;
    }
    PacketPtr head = std::move(packets.front());
    packets.pop_front();
    byteTotal -= AccountedSize(head);
    PublishLevels();
    return head;
}

void PacketQueue::PublishLevels() {
    countSeen.store(SaturatedLong(packets.size()), std::memory_order_relaxed);
    bytesSeen.store(SaturatedLong(static_cast<std::uint64_t>(byteTotal)),
                    std::memory_order_relaxed);
}
