// CheckedPacketSink: the packet sink of the calling-thread demuxer target. It checks every
// packet against what the splitter promises for any input, and stops the run (FuzzCheck) at
// the first that breaks a promise:
// - packets come only inside a segment, between NewSegment and EndOfStream;
// - each is audio or video (video only in thumbnail mode) and not empty; no packet holds more
//   than three times the file (its bytes, the start code and the parameter sets, which a
//   conversion to start codes at most doubles), no segment more packets than the file has
//   bytes (each consumes at least one) or more than six times its bytes;
// - the first packet of each track in a segment is a discontinuity (later ones may be: the
//   first after a repaired jump of the time line);
// - a packet without a time has none at all; a timed one stops one unit after its start
//   (or at 0 with a start of 0, where a keyframe seek re-based it), lies on the file's time
//   line (0 to 2^32 ms from the origin) and, when the segment stops before the duration,
//   before that stop;
// - in thumbnail mode a segment begins with a video sync point at time 0 (or without a
//   time), which the thumbnail offset moves there; but for the segment after a new
//   connection, which keeps the last segment's keyframe and offset, as Stop does.
// The order of the times is not checked: the tags go out in file order, and a file's tag
// times may jump back by less than the repair threshold, which the time line keeps.
#pragma once

#include "splitter/packet_sink.h"

#include <cstdint>
#include <vector>

class CheckedPacketSink final : public IPacketSink {
public:
    CheckedPacketSink(std::uint64_t fileSize, bool thumbnail)
        : fileSize(fileSize), thumbnail(thumbnail) {}

    // The duration discovery found, for the stop rule of the segments that follow.
    void SetDuration(REFERENCE_TIME value) { duration = value; }
    // The next segment follows a new connection after earlier segments.
    void Reconnected() { nextThumbnailStateKept = true; }

    void NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop) override;
    [[nodiscard]] HRESULT Receive(PacketPtr packet, REFERENCE_TIME segmentStart) override;
    void EndOfStream() override;

    // Packets received over all segments.
    std::uint64_t PacketCount() const { return totalPackets; }

private:
    void CheckTimes(const Packet& packet, REFERENCE_TIME segmentStart) const;
    void CheckThumbnailStart(const Packet& packet) const;

    const std::uint64_t fileSize;
    const bool thumbnail;
    REFERENCE_TIME duration = 0;
    bool inSegment = false;
    bool nextThumbnailStateKept = false;
    bool thumbnailStateKept = false; // for this segment
    REFERENCE_TIME segmentStop = 0;
    std::uint64_t packets = 0; // in this segment
    std::uint64_t bytes = 0;   // in this segment
    std::uint64_t totalPackets = 0;
    std::vector<DWORD> tracksSeen; // in this segment
};
