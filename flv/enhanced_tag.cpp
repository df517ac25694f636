/*
 * Parses the body of an enhanced FLV audio or video message into track items, without copying
 * payload bytes. The constructor of the walk reads the shared header: first byte, ModEx chain,
 * multitrack byte and, unless each track brings its own, the FourCC. Next then hands out one item
 * per call, moving `pos` through the body, until the bytes end or a field does not fit; the first
 * error is kept with its offset and stops the walk, while items already handed out stay valid. The
 * caller's buffer must outlive the walk and its items.
 */
#include "flv/enhanced_tag.h"

#include "flv/enhanced_flv_format.h"
#include "nal/big_endian.h"

namespace {

// Video defines 0 to 7 without a gap, while audio leaves 3 and 6 open. ModEx and multitrack types
// pass this test, but ReadHeader has replaced them with the type they wrap before it asks.
bool IsReservedPacketType(FlvTagType kind, std::uint8_t type) {
    if (kind == kFlvTagVideo) {
        return type > kVideoModEx;
    }
    return type == 3 || type == 6 || type > kAudioModEx;
}

std::uint8_t MultitrackPacketType(FlvTagType kind) {
    return kind == kFlvTagVideo ? std::uint8_t{kVideoMultitrack} : std::uint8_t{kAudioMultitrack};
}

std::uint8_t ModExPacketType(FlvTagType kind) {
    return kind == kFlvTagVideo ? std::uint8_t{kVideoModEx} : std::uint8_t{kAudioModEx};
}

// The codecs whose coded frames begin with a composition offset.
bool HasCompositionOffset(std::uint32_t fourcc, std::uint8_t packetType) {
    // kAudioCodedFrames has the same value 1, so the caller must have checked that the message is
    // video. CodedFramesX is left out because its payload starts directly with the frame.
    return packetType == kVideoCodedFrames &&
           (fourcc == kFourccAvc1 || fourcc == kFourccHvc1 || fourcc == kFourccVvc1);
}

// Shifting left by 8 puts the sign bit 23 into bit 31, and the signed shift back copies it down:
// 0xFFFFD8 becomes -40, 0x000028 stays 40.
std::int32_t SignExtend24(std::uint32_t value) {
    return static_cast<std::int32_t>(value << 8) >> 8;
}

} // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new error without a text; the last return serves values outside the enum.
const char* EnhancedTagErrorText(EnhancedTagError error) {
    switch (error) {
    case EnhancedTagError::kNone:
        return "none";
    case EnhancedTagError::kNotEnhanced:
        return "not an enhanced header";
    case EnhancedTagError::kTruncatedHeader:
        return "a header field runs past the tag";
    case EnhancedTagError::kModExPastTag:
        return "a ModEx size points past the tag";
    case EnhancedTagError::kReservedPacketType:
        return "reserved packet type";
    case EnhancedTagError::kReservedFrameType:
        return "reserved frame type";
    case EnhancedTagError::kNestedMultitrack:
        return "multitrack inside multitrack";
    case EnhancedTagError::kUnknownMultitrackType:
        return "unknown multitrack type";
    case EnhancedTagError::kTrackPastTag:
        return "a track size points past the tag";
    case EnhancedTagError::kShortCodedFrames:
        return "coded frames too short for their composition offset";
    }
    return "unknown";
}

// The test depends on the kind: video needs the top bit, audio the high four bits equal to 9. The
// byte 0x90 passes as either, a legacy video byte such as 0x17 does not. Other kinds and an empty
// body give false.
bool IsEnhancedBody(std::span<const std::uint8_t> body, FlvTagType kind) {
    if (body.empty()) {
        return false;
    }
    if (kind == kFlvTagVideo) {
        return (body[0] & kEnhancedVideoFlag) != 0;
    }
    return kind == kFlvTagAudio && (body[0] >> 4) == kEnhancedSoundFormat;
}

EnhancedTagWalk::EnhancedTagWalk(std::span<const std::uint8_t> bytes, FlvTagType kind)
    : body(bytes) {
    header.kind = kind;
    // ReadHeader also returns false for a video command, which has no tracks. Next then yields
    // nothing while `error` remains kNone, so an empty walk is not by itself a malformed one.
    done = !ReadHeader();
}

// Returns false so that a reader can record the error and leave in one statement. `at` counts from
// the start of the body, not of the file.
bool EnhancedTagWalk::Fail(EnhancedTagError why, std::size_t at) {
    error = why;
    errorOffset = at;
    return false;
}

bool EnhancedTagWalk::ReadHeader() {
    if (!IsEnhancedBody(body, header.kind)) {
        return Fail(EnhancedTagError::kNotEnhanced, 0);
    }
    const std::uint8_t first = body[0];
    header.packetType = first & kEnhancedLowMask;
    if (header.kind == kFlvTagVideo) {
        header.frameType = (first >> kEnhancedFrameTypeShift) & kEnhancedFrameTypeMask;
    }
    pos = 1;
    // The chain has to be unrolled first: its last type byte holds the packet type that the tests
    // below compare.
    if (!ReadModExChain()) {
        return false;
    }
    // The frame type of a metadata packet is ignored. For metadata inside a multitrack message the
    // packet type is still the multitrack one here, so its frame type is checked.
    if (header.kind == kFlvTagVideo && header.packetType != kVideoMetadata) {
        if (header.frameType == kFlvFrameCommand) {
            if (Left() < 1) {
                return Fail(EnhancedTagError::kTruncatedHeader, pos);
            }
            header.command = body[pos++];
            return false; // a command carries nothing else
        }
        if (header.frameType < kFlvFrameKey || header.frameType > kFlvFrameCommand) {
            return Fail(EnhancedTagError::kReservedFrameType, 0);
        }
    }
    if (header.packetType == MultitrackPacketType(header.kind) && !ReadMultitrack()) {
        return false;
    }
    if (!CheckPacketType()) {
        return false;
    }
    // Without multitrack the optional is empty and compares unequal, so a plain message goes on to
    // the shared FourCC. With a codec per track, ReadSizedItem reads the FourCC of each entry
    // instead.
    if (header.multitrackType == kManyTracksManyCodecs) {
        return true;
    }
    if (Left() < kEnhancedFourccSize) {
        return Fail(EnhancedTagError::kTruncatedHeader, pos);
    }
    sharedFourcc = static_cast<std::uint32_t>(nal::LoadBigEndian(body.subspan(pos, 4)));
    pos += kEnhancedFourccSize;
    return true;
}

// Each entry takes at least its size byte, one data byte and its type byte, so the chain
// ends within the tag.
bool EnhancedTagWalk::ReadModExChain() {
    while (header.packetType == ModExPacketType(header.kind)) {
        if (!ReadModEx()) {
            return false;
        }
    }
    return true;
}

// Reads size, data and the byte that names both this entry's type and the next packet type. For 02
// 0F 42 3F 01 the size is 2 + 1 = 3, the data 0x0F423F = 999999 is the largest offset accepted,
// and the last byte gives type 0 in its high half and packet type 1 in its low half. Entries of
// other types are skipped but counted.
bool EnhancedTagWalk::ReadModEx() {
    const std::size_t start = pos;
    if (Left() < 1) {
        return Fail(EnhancedTagError::kTruncatedHeader, start);
    }
    // A size byte of 255 makes 256, the escape value; the 16-bit field then gives 1 to 65536
    // bytes.
    std::size_t size = std::size_t{body[pos++]} + 1;
    if (size == kModExEscapedSize) {
        if (Left() < 2) {
            return Fail(EnhancedTagError::kTruncatedHeader, start);
        }
        size = static_cast<std::size_t>(nal::LoadBigEndian(body.subspan(pos, 2))) + 1;
        pos += 2;
    }
    // The data and the type byte after it.
    if (Left() < size + 1) {
        return Fail(EnhancedTagError::kModExPastTag, start);
    }
    const std::span<const std::uint8_t> data = body.subspan(pos, size);
    pos += size;
    const std::uint8_t typeByte = body[pos++];
    ++header.modExCount;
    header.packetType = typeByte & kEnhancedLowMask;
    if ((typeByte >> 4) == kModExTimestampOffsetNano) {
        // Data shorter than three bytes is given a value just above the maximum, so the range test
        // below rejects it too. A rejected offset leaves an earlier one of the chain in place.
        const auto offset = data.size() >= kTimestampOffsetNanoBytes
                                ? static_cast<std::uint32_t>(nal::LoadBigEndian(data.first(3)))
                                : kTimestampOffsetNanoMax + 1;
        if (offset <= kTimestampOffsetNanoMax) {
            header.nanoOffset = offset; // a later offset of the chain replaces an earlier one
        } else {
            header.nanoOffsetRejected = true;
        }
    }
    return true;
}

// The high half of the byte is the multitrack type, the low half the packet type shared by all
// tracks: 0x11 means ManyTracks with coded frames. An inner ModEx is refused along with an inner
// multitrack, because the ModEx chain has already been read at this point.
bool EnhancedTagWalk::ReadMultitrack() {
    if (Left() < 1) {
        return Fail(EnhancedTagError::kTruncatedHeader, pos);
    }
    const std::uint8_t byte = body[pos];
    const std::uint8_t type = byte >> 4;
    const std::uint8_t inner = byte & kEnhancedLowMask;
    if (type > kManyTracksManyCodecs) {
        return Fail(EnhancedTagError::kUnknownMultitrackType, pos);
    }
    if (inner == MultitrackPacketType(header.kind) || inner == ModExPacketType(header.kind)) {
        return Fail(EnhancedTagError::kNestedMultitrack, pos);
    }
    ++pos;
    header.multitrackType = type;
    header.packetType = inner;
    return true;
}

bool EnhancedTagWalk::CheckPacketType() {
    if (IsReservedPacketType(header.kind, header.packetType)) {
        return Fail(EnhancedTagError::kReservedPacketType, 0);
    }
    return true;
}

// After false the contents of `item` must not be used. In the sized forms, running out of bytes
// exactly between two entries is the normal end and sets no error.
bool EnhancedTagWalk::Next(EnhancedTrackItem& item) {
    if (done) {
        return false;
    }
    if (!header.multitrackType || *header.multitrackType == kOneTrack) {
        done = true;
        return ReadSharedItem(item);
    }
    if (Left() == 0) {
        done = true;
        return false;
    }
    if (!ReadSizedItem(item)) {
        done = true;
        return false;
    }
    return true;
}

// A message without multitrack, or OneTrack: the item runs to the end of the tag.
bool EnhancedTagWalk::ReadSharedItem(EnhancedTrackItem& item) {
    std::uint8_t trackId = 0;
    if (header.multitrackType) {
        if (Left() < 1) {
            return Fail(EnhancedTagError::kTruncatedHeader, pos);
        }
        trackId = body[pos++];
    }
    // Nothing left is allowed and gives an empty payload, as for an end of sequence. Coded frames
    // too short for their composition offset end the walk here, since no other item can follow.
    FillItem(item, trackId, sharedFourcc, pos, Left());
    if (item.problem != EnhancedTagError::kNone) {
        return Fail(item.problem, pos);
    }
    pos = body.size();
    return true;
}

// ManyTracks and ManyTracksManyCodecs: [FourCC] trackId size:24, then size bytes. Each
// entry moves the walk on by its header at least.
bool EnhancedTagWalk::ReadSizedItem(EnhancedTrackItem& item) {
    const std::size_t start = pos;
    const bool ownCodec = *header.multitrackType == kManyTracksManyCodecs;
    // 4 bytes for ManyTracks, 8 when the entry starts with its own FourCC. Checking the sum once
    // covers the fixed-size reads below.
    const std::size_t headerSize =
        (ownCodec ? kEnhancedFourccSize : 0) + 1 + kEnhancedTrackSizeBytes;
    if (Left() < headerSize) {
        return Fail(EnhancedTagError::kTruncatedHeader, start);
    }
    std::uint32_t fourcc = sharedFourcc;
    if (ownCodec) {
        fourcc = static_cast<std::uint32_t>(nal::LoadBigEndian(body.subspan(pos, 4)));
        pos += kEnhancedFourccSize;
    }
    const std::uint8_t trackId = body[pos++];
    const auto size = static_cast<std::size_t>(nal::LoadBigEndian(body.subspan(pos, 3)));
    pos += kEnhancedTrackSizeBytes;
    // A size past the end is not cut down, because the start of any next entry depends on it. Size
    // zero is valid and gives an empty payload.
    if (size > Left()) {
        return Fail(EnhancedTagError::kTrackPastTag, start);
    }
    // Coded frames too short for their offset do not stop the walk here: the size still leads to
    // the next entry, and Next returns true with `problem` set and an empty payload.
    FillItem(item, trackId, fourcc, pos, size);
    pos += size;
    return true;
}

// `offset` and `payload` must name the same bytes, since ProduceEnhancedItem seeks to the offset
// and takes the length from the payload. For avc1 CodedFrames of 100 bytes starting at 5, the
// composition offset takes 3, leaving offset 8 and 97 bytes.
void EnhancedTagWalk::FillItem(EnhancedTrackItem& item, std::uint8_t trackId, std::uint32_t fourcc,
                               std::size_t start, std::size_t size) const {
    item = EnhancedTrackItem{};
    item.trackId = trackId;
    item.fourcc = fourcc;
    item.packetType = header.packetType;
    item.frameType = header.frameType;
    item.nanoOffset = header.nanoOffset;
    std::span<const std::uint8_t> bytes = body.subspan(start, size);
    if (header.kind == kFlvTagVideo && HasCompositionOffset(fourcc, header.packetType)) {
        if (bytes.size() < kEnhancedCompositionBytes) {
            item.problem = EnhancedTagError::kShortCodedFrames;
            item.offset = start;
            return;
        }
        item.compositionTimeMs =
            SignExtend24(static_cast<std::uint32_t>(nal::LoadBigEndian(bytes.first(3))));
        bytes = bytes.subspan(kEnhancedCompositionBytes);
        start += kEnhancedCompositionBytes;
    }
    item.offset = start;
    item.payload = bytes;
}

bool IsEnhancedCodedFrames(FlvTagType kind, std::uint8_t packetType) {
    if (kind == kFlvTagVideo) {
        return packetType == kVideoCodedFrames || packetType == kVideoCodedFramesX;
    }
    return packetType == kAudioCodedFrames;
}

// Combines the items of all tracks, whatever their ids. If the walk stops at an error, the items
// before it still count. Coded frames with an empty payload are left out, as ProduceEnhancedItem
// makes no sample of them.
EnhancedTagRole EnhancedTagRoleOf(std::span<const std::uint8_t> body, FlvTagType kind) {
    EnhancedTagRole role;
    EnhancedTagWalk walk(body, kind);
    for (EnhancedTrackItem item; walk.Next(item);) {
        // SequenceStart is 0 in both kinds.
        role.sequenceStart = role.sequenceStart || item.packetType == kVideoSequenceStart;
        if (IsEnhancedCodedFrames(kind, item.packetType) && !item.payload.empty()) {
            role.codedFrames = true;
            role.keyFrame =
                role.keyFrame || (kind == kFlvTagVideo && item.frameType == kFlvFrameKey);
        }
    }
    return role;
}
