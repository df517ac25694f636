// IPacketSink: where the routing hands packets when a calling-thread driver
// (CSynchronousDemuxer) runs the splitter instead of the worker and the output pins.
#pragma once

#include "platform/sdk/wintypes.h"
#include "splitter/packet.h"

class IPacketSink {
public:
    virtual ~IPacketSink() = default;

    // A segment begins: packets follow until EndOfStream.
    virtual void NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop) = 0;
    // One routed packet, its times re-based on `segmentStart` (which a keyframe seek may have
    // moved back since NewSegment). S_OK takes it; any other result ends its track's
    // delivery for the segment, as a failing output pin does.
    [[nodiscard]] virtual HRESULT Receive(PacketPtr packet, REFERENCE_TIME segmentStart) = 0;
    // The segment's data has ended.
    virtual void EndOfStream() = 0;
};
