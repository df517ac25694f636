// The enhanced header of an FLV audio or video tag body, and the walk over the track items
// it holds: ModEx chains, video commands, the three multitrack forms. Pure functions over
// the body's bytes; the body is untrusted, so every field is checked against the bytes that
// exist and the walk moves forward by at least one field per step.
#pragma once

#include "flv/flv_format.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// Why a walk stopped early, or why one item of a sized multitrack entry is passed over.
enum class EnhancedTagError : std::uint8_t {
    kNone,
    kNotEnhanced,        // the body has the legacy header (or is empty)
    kTruncatedHeader,    // a ModEx, multitrack, FourCC, command or track id field runs past the tag
    kModExPastTag,       // a ModEx data size points past the tag
    kReservedPacketType, // a packet type with no defined body; the message is passed over
    kReservedFrameType,  // a video frame type with no meaning
    kNestedMultitrack,   // a multitrack message whose inner type is multitrack or ModEx
    kUnknownMultitrackType, // a multitrack type above ManyTracksManyCodecs
    kTrackPastTag,          // a track's size points past the tag
    kShortCodedFrames,      // no room for the composition offset its codec carries
};

// A short reason for a trace line.
const char* EnhancedTagErrorText(EnhancedTagError error);

// True when the body starts with the enhanced header of its tag type (video: the top bit of
// the first byte; audio: sound format 9).
bool IsEnhancedBody(std::span<const std::uint8_t> body, FlvTagType kind);

// What the message says before its track items.
struct EnhancedTagHeader {
    FlvTagType kind = kFlvTagVideo;
    std::uint8_t frameType = 0;  // video only (FlvFrameType); 0 for audio
    std::uint8_t packetType = 0; // the items' packet type, after ModEx and multitrack
    std::optional<std::uint8_t> multitrackType; // EnhancedMultitrackType, when multitrack
    // The last well-formed TimestampOffsetNano of the ModEx chain (ns), 0 without one; it
    // applies to every item of the message.
    std::uint32_t nanoOffset = 0;
    std::uint32_t modExCount = 0;    // ModEx entries read, applied or skipped by size
    bool nanoOffsetRejected = false; // a TimestampOffsetNano too short or above 999,999 ns
    // A video command frame (EnhancedVideoCommand): it carries no sample and no items.
    std::optional<std::uint8_t> command;
};

// One track's packet of the message.
struct EnhancedTrackItem {
    std::uint8_t trackId = 0; // 0 is the default track
    std::uint32_t fourcc = 0;
    std::uint8_t packetType = 0;
    std::uint8_t frameType = 0;
    // CodedFrames of avc1, hvc1 and vvc1: the signed 24-bit offset in ms; else 0.
    std::int32_t compositionTimeMs = 0;
    std::uint32_t nanoOffset = 0;
    std::size_t offset = 0; // of the payload in the body
    std::span<const std::uint8_t> payload;
    // Not kNone for an entry passed over inside a sized multitrack message (payload empty).
    EnhancedTagError problem = EnhancedTagError::kNone;
};

// The walk over one message. The header is read on construction; Next yields the items in
// order. Holds a view of `body`, which must outlive it.
class EnhancedTagWalk {
public:
    EnhancedTagWalk(std::span<const std::uint8_t> body, FlvTagType kind);

    const EnhancedTagHeader& Header() const { return header; }
    // The next item into `item`; false when the message has no more, or the walk stopped
    // (Error() says why; kNone at a clean end).
    bool Next(EnhancedTrackItem& item);
    EnhancedTagError Error() const { return error; }
    // The body offset of the field that stopped the walk.
    std::size_t ErrorOffset() const { return errorOffset; }

private:
    bool ReadHeader();
    bool ReadModExChain();
    bool ReadModEx();
    bool ReadMultitrack();
    bool CheckPacketType();
    bool Fail(EnhancedTagError why, std::size_t at);
    bool ReadSharedItem(EnhancedTrackItem& item);
    bool ReadSizedItem(EnhancedTrackItem& item);
    void FillItem(EnhancedTrackItem& item, std::uint8_t trackId, std::uint32_t fourcc,
                  std::size_t start, std::size_t size) const;
    std::size_t Left() const { return body.size() - pos; }

    std::span<const std::uint8_t> body;
    std::size_t pos = 0;
    EnhancedTagHeader header;
    std::uint32_t sharedFourcc = 0;
    EnhancedTagError error = EnhancedTagError::kNone;
    std::size_t errorOffset = 0;
    bool done = false;
};

// Whether the packet type carries coded frames of its kind.
bool IsEnhancedCodedFrames(FlvTagType kind, std::uint8_t packetType);

// What a message is for the time line and the seeks, from its items: the one reading of it
// that the splitter and the host's time line share.
struct EnhancedTagRole {
    bool codedFrames = false;   // an item holds coded frames
    bool keyFrame = false;      // video: an item holds coded frames of a key frame
    bool sequenceStart = false; // an item is a SequenceStart
    // Media that moves the time line: audio frames, or a video key frame (where decoding can
    // begin, as for legacy video).
    bool CarriesMedia(FlvTagType kind) const {
        return kind == kFlvTagAudio ? codedFrames : keyFrame;
    }
};
EnhancedTagRole EnhancedTagRoleOf(std::span<const std::uint8_t> body, FlvTagType kind);
