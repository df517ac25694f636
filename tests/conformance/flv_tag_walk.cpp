// A plain walk over an FLV file's tag records for the conformance checks.
#include "tests/conformance/flv_tag_walk.h"

#include "flv/flv_format.h"

#include <algorithm>

namespace {

// Offsets inside an 11-byte tag header.
constexpr std::size_t kDataSizeOffset = 1;
// A tag time is split in two: its low 24 bits sit here, and bits 24 to 31 follow in the single
// byte at offset 7.
constexpr std::size_t kTimestampOffset = 4;
constexpr std::size_t kTimestampExtendedOffset = 7;
// Offset of the composition time inside AVC tag data (sub-header, packet type).
constexpr std::size_t kCompositionOffset = 2;
// In the first data byte the high four bits are the frame type of a video tag or the sound format
// of an audio tag, so both kinds use this shift. For video the low four bits are the codec: 0x17
// is a key frame (1) of AVC (7).
constexpr std::uint8_t kFrameTypeShift = 4;
constexpr std::uint8_t kCodecIdMask = 0x0F;

// Reads `count` bytes, at most 4, as a big-endian number: 00 01 2C gives 300. It checks no bounds,
// so the caller must know that the bytes exist.
std::uint32_t Be(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value = value << 8 | bytes[offset + i];
    }
    return value;
}

// Writes the low `count` bytes of `value` from the last position backwards and drops higher bits.
void PutBe(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t count,
           std::uint32_t value) {
    for (std::size_t i = count; i-- > 0; value >>= 8) {
        bytes[offset + i] = static_cast<std::uint8_t>(value);
    }
}

// The extended byte goes on top although it is stored last: 00 00 10 followed by 01 is 0x01000010.
std::uint32_t TagTime(std::span<const std::uint8_t> file, std::uint64_t tagStart) {
    return std::uint32_t{file[tagStart + kTimestampExtendedOffset]} << 24 |
           Be(file, tagStart + kTimestampOffset, 3);
}

// The inverse of TagTime; both must agree on which byte holds bits 24 to 31.
void SetTagTime(std::span<std::uint8_t> file, std::uint64_t tagStart, std::uint32_t ms) {
    PutBe(file, tagStart + kTimestampOffset, 3, ms & 0xFFFFFF);
    file[tagStart + kTimestampExtendedOffset] = static_cast<std::uint8_t>(ms >> 24);
}

// The size condition (2 + 3 bytes) keeps the whole composition time inside the tag's data, so
// DelayAvcDecodeTimes can rewrite it without touching the next record.
bool IsAvcPicture(const FlvTagSummary& tag) {
    return tag.type == kFlvTagVideo && (tag.codecByte & kCodecIdMask) == kFlvCodecAvc &&
           tag.packetType == kFlvAvcNalu && tag.dataSize >= kCompositionOffset + 3;
}

// Audio media or a video key frame with a picture: no decoder configuration record and no
// end of sequence.
bool CarriesMedia(const FlvTagSummary& tag) {
    const std::uint8_t codec = tag.codecByte & kCodecIdMask;
    const bool hasPacketType = tag.dataSize > 1;
    if (tag.type == kFlvTagAudio) {
        // Only AAC has a packet type byte; in any other sound format the second byte is already
        // audio, so the tag counts as media whatever it holds.
        return tag.codecByte >> kFrameTypeShift != kFlvSoundAac ||
               (hasPacketType && tag.packetType == kFlvAacRaw);
    }
    if (tag.codecByte >> kFrameTypeShift != kFlvFrameKey) {
        return false;
    }
    // These codecs put a packet type after the first byte, and HEVC shares AVC's value for coded
    // pictures. For the other codecs a key frame is enough.
    const bool nalUnits =
        codec == kFlvCodecAvc || codec == kFlvCodecHevc12 || codec == kFlvCodecHevc13;
    return !nalUnits || (hasPacketType && tag.packetType == kFlvAvcNalu);
}

} // namespace

std::vector<FlvTagSummary> WalkFlvTags(std::span<const std::uint8_t> file) {
    std::vector<FlvTagSummary> tags;
    // The size is tested first because Be reads without a bounds check.
    if (file.size() < kFlvHeaderSize || Be(file, 0, 3) != kFlvSignature) {
        return tags;
    }
    // Each pass moves past one whole record, so the walk ends with the data.
    for (std::uint64_t record = Be(file, 5, 4); record + kFlvRecordHeaderSize <= file.size();) {
        FlvTagSummary tag;
        // A record is the 4-byte PreviousTagSize and the tag after it. With the usual header
        // length of 9, the first tag starts at offset 13.
        tag.tagStart = record + kFlvPreviousTagSizeBytes;
        tag.type = file[tag.tagStart];
        tag.dataSize = Be(file, tag.tagStart + kDataSizeOffset, 3);
        tag.timeMs = TagTime(file, tag.tagStart);
        const std::uint64_t data = tag.tagStart + kFlvTagHeaderSize;
        // A tag cut off by the end of the data is left out and ends the walk, which is why a
        // prefix of a file can be passed.
        if (data + tag.dataSize > file.size()) {
            break;
        }
        // Without these size checks a short tag would take its codec bytes from whatever follows
        // its data.
        tag.codecByte = tag.dataSize > 0 ? file[data] : 0;
        tag.packetType = tag.dataSize > 1 ? file[data + 1] : 0;
        tags.push_back(tag);
        record = data + tag.dataSize;
    }
    return tags;
}

// Keeps the first media time of each kind and returns the smaller: audio at 23 ms and a key frame
// at 40 ms give 23. A file with one kind gives that kind's time, and one with neither gives no
// value.
std::optional<std::uint32_t> FirstTimestamp(std::span<const FlvTagSummary> tags) {
    std::optional<std::uint32_t> first[2];
    for (const FlvTagSummary& tag : tags) {
        if (tag.dataSize == 0 || (tag.type != kFlvTagAudio && tag.type != kFlvTagVideo)) {
            continue;
        }
        std::optional<std::uint32_t>& kind = first[tag.type == kFlvTagVideo ? 1 : 0];
        if (!kind && CarriesMedia(tag)) {
            kind = tag.timeMs;
        }
    }
    if (!first[0] || !first[1]) {
        return first[0] ? first[0] : first[1];
    }
    return std::min(*first[0], *first[1]);
}

void DelayAvcDecodeTimes(std::span<std::uint8_t> file, std::uint32_t delayMs) {
    // The walk finishes before the first edit, and the edits change no sizes, so the collected
    // offsets stay valid.
    for (const FlvTagSummary& tag : WalkFlvTags(file)) {
        if (!IsAvcPicture(tag)) {
            continue;
        }
        const std::uint64_t composition = tag.tagStart + kFlvTagHeaderSize + kCompositionOffset;
        // CompositionTime of the FLV AVCVIDEOPACKET: signed, 24 bits.
        const std::uint32_t raw = Be(file, composition, 3);
        // Moves bit 23 into the sign position and shifts back to extend the sign: 0xFFFFD8 becomes
        // -40.
        const std::int32_t offset = static_cast<std::int32_t>(raw << 8) >> 8;
        // With a delay of 80, an offset of 40 becomes -40, stored as 0xFFFFD8. The tag time then
        // rises by the same 80, so 1000 + 40 and 1080 - 40 both present at 1040 ms.
        PutBe(file, composition, 3,
              static_cast<std::uint32_t>(offset - static_cast<std::int32_t>(delayMs)) & 0xFFFFFF);
        SetTagTime(file, tag.tagStart, tag.timeMs + delayMs);
    }
}
