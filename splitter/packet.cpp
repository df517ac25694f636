#include "splitter/packet.h"

#include "splitter/packet_pool.h"

#include <new>

namespace {

// The count as a vector size, or std::bad_alloc when no vector can hold it.
std::size_t HoldableCount(std::uint64_t count, std::size_t maxSize) {
    if (count > maxSize) {
        throw std::bad_alloc();
    }
    return static_cast<std::size_t>(count);
}

} // namespace

void PacketDeleter::operator()(Packet* packet) const noexcept {
    if (packet->pool) {
        packet->pool->Recycle(packet);
    } else {
        delete packet;
    }
}

Packet::~Packet() = default;

void Packet::PrepareForReuse(PacketPool* owner) noexcept {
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

ULONG Packet::PayloadSize() const {
    return static_cast<ULONG>(payload.size() & 0xFFFFFFFFu);
}

void Packet::Reserve(std::uint64_t count) {
    payload.reserve(HoldableCount(count, payload.max_size()));
}

void Packet::Resize(std::uint64_t count) {
    payload.resize(HoldableCount(count, payload.max_size()), 0);
}

void Packet::ResizeForOverwrite(std::uint64_t count) {
    payload.resize(HoldableCount(count, payload.max_size()));
}

void Packet::Append(const BYTE* bytes, std::uint64_t count) {
    if (count == 0) {
        return;
    }
    if (count > payload.max_size() - payload.size()) {
        throw std::bad_alloc();
    }
    payload.insert(payload.end(), bytes, bytes + count);
}
