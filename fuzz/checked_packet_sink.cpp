/*
 * Follows the packet stream one segment at a time and aborts at the first broken rule. NewSegment
 * opens a segment and clears its counts, Receive tests each packet against them and then checks
 * its times, and EndOfStream closes the segment. SetDuration must come before the packets it
 * applies to, since the stop rule compares with it, and Reconnected before the NewSegment it
 * concerns.
 */
#include "fuzz/checked_packet_sink.h"

#include "flv/enhanced_tracks.h"
#include "flv/flv_format.h"
#include "fuzz/fuzz_check.h"
#include "platform/sdk/reference_time_units.h"

#include <algorithm>
#include <utility>

namespace {

// The last time of the file's time line: packet times count modulo 2^32 ms.
constexpr REFERENCE_TIME kLastTagTime = REFERENCE_TIME{0xFFFFFFFF} * kReferenceTimePerMs;
// The start code each unit gains in a conversion.
constexpr std::uint64_t kStartCodeBytes = 4;

} // namespace

void CheckedPacketSink::NewSegment(REFERENCE_TIME /*start*/, REFERENCE_TIME stop) {
    FuzzCheck(!inSegment, "every segment ends before the next begins");
    inSegment = true;
    segmentStop = stop;
    // Reading the flag also clears it, so a Reconnected call exempts one segment from the
    // thumbnail start check and the segment after that is checked again.
    thumbnailStateKept = std::exchange(nextThumbnailStateKept, false);
    packets = 0;
    bytes = 0;
    tracksSeen.clear();
}

HRESULT CheckedPacketSink::Receive(PacketPtr packet, REFERENCE_TIME segmentStart) {
    FuzzCheck(packet != nullptr, "the routing hands on packets, not markers");
    FuzzCheck(inSegment, "no packet after end of stream");
    const DWORD track = packet->trackNumber;
    const DWORD kind = PinKind(track);
    FuzzCheck(kind == kFlvTagVideo || (kind == kFlvTagAudio && !thumbnail),
              "packets are video, or audio outside thumbnail mode");
    const std::uint64_t size = packet->Size();
    FuzzCheck(size > 0, "no packet is empty");
    FuzzCheck(size <= 3 * fileSize + kStartCodeBytes, "a packet holds at most three files");
    ++packets;
    ++totalPackets;
    bytes += size;
    FuzzCheck(packets <= fileSize, "a segment has no more packets than the file has bytes");
    FuzzCheck(bytes <= 6 * fileSize + kStartCodeBytes, "a segment holds at most six files");
    // The whole track number is compared, not its kind, so a second audio track owes a
    // discontinuity of its own.
    const bool first = std::find(tracksSeen.begin(), tracksSeen.end(), track) == tracksSeen.end();
    // Later packets may be discontinuities too: the first after a repaired jump of the time line.
    FuzzCheck(!first || packet->discontinuity != FALSE,
              "the first packet of each track in a segment is a discontinuity");
    if (first) {
        tracksSeen.push_back(track);
    }
    // The count already includes this packet, so 1 means the first of the segment.
    if (thumbnail && packets == 1 && !thumbnailStateKept) {
        CheckThumbnailStart(*packet);
    }
    CheckTimes(*packet, segmentStart);
    return S_OK;
}

void CheckedPacketSink::CheckTimes(const Packet& packet, REFERENCE_TIME segmentStart) const {
    if (packet.startTime == kNoTime) {
        return;
    }
    FuzzCheck(packet.stopTime == packet.startTime + 1 ||
                  (packet.startTime == 0 && packet.stopTime == 0),
              "a timed packet stops one unit after its start");
    if (thumbnail) {
        return; // the thumbnail offset moves the times off the file's time line
    }
    // Packet times are relative to the segment: a start of 300 in a segment from 1000 lies at
    // 1300.
    const REFERENCE_TIME time = packet.startTime + segmentStart;
    FuzzCheck(time >= 0 && time <= kLastTagTime, "packet times lie on the file's time line");
    // With a stop of 500 and a duration of 800, a packet at 499 passes and one at 500 fails; a
    // stop of 800 or more turns the rule off.
    FuzzCheck(segmentStop >= duration || time < segmentStop,
              "a segment that stops before the duration has no packet at or after its stop");
}

void CheckedPacketSink::CheckThumbnailStart(const Packet& packet) const {
    FuzzCheck(packet.syncPoint != FALSE, "a thumbnail segment begins with a sync point");
    FuzzCheck(packet.startTime == kNoTime || packet.startTime == 0,
              "a thumbnail segment begins at time 0");
}

void CheckedPacketSink::EndOfStream() {
    FuzzCheck(inSegment, "each segment ends once");
    inSegment = false;
}
