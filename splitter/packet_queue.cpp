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
    CAutoLock guard(&lock);
    return SaturatedLong(packets.size());
}

LONG PacketQueue::ByteSize() const {
    CAutoLock guard(&lock);
    return SaturatedLong(static_cast<std::uint64_t>(byteTotal));
}

void PacketQueue::Clear() {
    CAutoLock guard(&lock);
    packets.clear();
    byteTotal = 0;
}

void PacketQueue::PushLocked(PacketPtr packet) {
    const std::int64_t size = AccountedSize(packet);
    packets.push_back(std::move(packet));
    byteTotal += size;
}

PacketPtr PacketQueue::PopLocked() {
    if (packets.empty()) {
        return nullptr;
    }
    PacketPtr head = std::move(packets.front());
    packets.pop_front();
    byteTotal -= AccountedSize(head);
    return head;
}
