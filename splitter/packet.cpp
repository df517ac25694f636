/*
 * Ends a packet's life in its pool or on the heap, and grows its payload only after checking the
 * count against what a vector can hold.
 */
#include "splitter/packet.h"

#include "splitter/packet_pool.h"

#include <new>

void PacketDeleter::operator()(Packet* packet) const noexcept {
    if (packet->pool) {
        packet->pool->Recycle(packet);
    } else {
        delete packet;
    }
}

Packet::~Packet() = default;

ULONG Packet::PayloadSize() const {
    return static_cast<ULONG>(payload.size() & 0xFFFFFFFFu);
}

void Packet::Reserve(std::uint64_t count) {
    payload.reserve(HoldableCount(count, payload.max_size()));
}

void Packet::Resize(std::uint64_t count) {
    // The explicit 0 matters: without a value the payload's allocator leaves new bytes unset.
    payload.resize(HoldableCount(count, payload.max_size()), 0);
}

void Packet::Append(const BYTE* bytes, std::uint64_t count) {
    if (count == 0) {
        return;
    }
    // Subtracting from max_size avoids the overflow that payload.size() + count could run into.
    if (count > payload.max_size() - payload.size()) {
        throw std::bad_alloc();
    }
    payload.insert(payload.end(), bytes, bytes + count);
}
