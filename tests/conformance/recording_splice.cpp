// Rewriting FFmpeg's tags at new times for the live-recording patterns.
#include "tests/conformance/recording_splice.h"

#include "flv/flv_format.h"

#include <algorithm>
#include <optional>

namespace {

// Builds recordings out of the tags of existing files and moves the expected packet times to
// match. AppendShiftedTags copies payloads unchanged, sequence headers included, so further calls
// on the same builder put one part behind another. Callers work out the next shift from
// LastTagTime, and Repaired moves FFmpeg's listing by an offset chosen for each packet.
constexpr std::uint32_t k24Bits = 0xFFFFFF;

bool IsAudioOrVideo(const FlvTagSummary& tag) {
    return tag.type == kFlvTagAudio || tag.type == kFlvTagVideo;
}

} // namespace

std::size_t AppendShiftedTags(flvtest::FlvBuilder& out, std::span<const std::uint8_t> file,
                              std::int64_t shiftMs, bool only24Bits) {
    std::optional<std::size_t> firstRecord;
    for (const FlvTagSummary& tag : WalkFlvTags(file)) {
        if (!IsAudioOrVideo(tag)) {
            continue;
        }
        auto ms = static_cast<std::uint32_t>(std::int64_t{tag.timeMs} + shiftMs);
        // With only24Bits a time of 16,777,221 ms is written as 5.
        ms = only24Bits ? ms & k24Bits : ms;
        const std::size_t record =
            out.Tag(tag.type, ms, file.subspan(tag.tagStart + kFlvTagHeaderSize, tag.dataSize));
        firstRecord = firstRecord.value_or(record);
    }
    return firstRecord.value_or(0);
}

std::uint32_t LastTagTime(std::span<const std::uint8_t> file) {
    std::uint32_t last = 0;
    for (const FlvTagSummary& tag : WalkFlvTags(file)) {
        last = IsAudioOrVideo(tag) ? std::max(last, tag.timeMs) : last;
    }
    return last;
}

std::vector<PeerPacket> Repaired(const std::vector<PeerPacket>& packets,
                                 const std::function<std::int64_t(const PeerPacket&)>& offsetMs) {
    std::vector<PeerPacket> out = packets;
    for (PeerPacket& p : out) {
        // Taken before either time changes, because offsetMs may itself read them.
        const std::int64_t offset = offsetMs(p);
        p.ptsMs += offset;
        p.dtsMs += offset;
    }
    return out;
}
