// Packet: one demultiplexed sample on its way from the demux loop to an output pin.
//
// A packet has exactly one owner at a time (PacketPtr): the producer, the routing, a pin's
// queue, the pin's delivery thread. Whoever drops it destroys it. An empty PacketPtr in a
// queue is the end-of-stream marker.
#pragma once

#include "platform/wintypes.h"
#include "splitter/reference_time.h"

#include <cstdint>
#include <memory>
#include <vector>

class Packet {
public:
    Packet() = default;
    virtual ~Packet();
    Packet(const Packet&) = delete;
    Packet& operator=(const Packet&) = delete;

    // The low 32 bits of the payload's byte count; queue accounting uses this.
    virtual ULONG PayloadSize() const;

    std::uint64_t Size() const noexcept { return payload.size(); }
    bool IsEmpty() const noexcept { return payload.empty(); }
    BYTE* Data() noexcept { return payload.data(); }
    const BYTE* Data() const noexcept { return payload.data(); }

    // The payload operations throw std::bad_alloc when the bytes cannot be held; the packet
    // is then unchanged. Callers catch it before any interface boundary.
    void Reserve(std::uint64_t count);
    // New bytes are zero.
    void Resize(std::uint64_t count);
    // `bytes` must not point into this packet's own payload.
    void Append(const BYTE* bytes, std::uint64_t count);

    DWORD trackNumber = 0;
    BOOL discontinuity = FALSE; // set by the routing, never by the producer
    BOOL syncPoint = FALSE;
    REFERENCE_TIME startTime = kNoTime;
    REFERENCE_TIME stopTime = kNoTime; // meaningful only when startTime is present

private:
    std::vector<BYTE> payload;
};

using PacketPtr = std::unique_ptr<Packet>;
