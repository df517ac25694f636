// The demux loop's side of enhanced FLV: each track item of a message becomes the samples
// of its track's pin, or a mid-stream change of the pin's decoder configuration.
#include "flv/color_control_flags.h"
#include "flv/enhanced_flv_format.h"
#include "flv/flv_splitter.h"
#include "flv/tag_payload.h"
#include "splitter/base_splitter_output_pin.h"
#include "trace/trace.h"

#include <new>
#include <utility>

namespace {

// The framework counts 100 ns: a TimestampOffsetNano keeps that resolution.
constexpr std::uint32_t kNanosecondsPerReferenceTime = 100;

bool IsSequenceStart(FlvTagType kind, std::uint8_t packetType) {
    return kind == kFlvTagVideo ? packetType == kVideoSequenceStart
                                : packetType == kAudioSequenceStart;
}

// The codecs whose samples the start-code settings apply to, on the main video track.
// VP8 and VP9 types take their picture size from a key frame.
bool NeedsKeyFrame(std::uint32_t fourcc) {
    return fourcc == kFourccVp08 || fourcc == kFourccVp09;
}

bool CarriesConvertibleNalUnits(const EnhancedTrackItem& item) {
    return item.trackId == 0 && (item.fourcc == kFourccAvc1 || item.fourcc == kFourccHvc1);
}

} // namespace

bool CFLVSplitter::DemuxEnhancedTag(const FlvTag& tag, LONGLONG record, HRESULT& routed) {
    const FlvTagType kind = EnhancedKind(tag.type);
    const LONGLONG bodyStart = file->GetPos();
    const std::vector<std::uint8_t> body = ReadTagBody(tag);
    EnhancedTagWalk walk(body, kind);
    for (EnhancedTrackItem item; walk.Next(item) && SUCCEEDED(routed);) {
        if (!enhancedTracks.Accept(kind, item)) {
            TracePassedOverItem(kind, item, tag.timestamp);
            continue;
        }
        if (!ProduceEnhancedItem(tag, record, walk.Header(), item, bodyStart, routed)) {
            return false;
        }
    }
    TraceEnhancedWalkEnd(kind, walk, tag.timestamp);
    return true;
}

bool CFLVSplitter::ProduceEnhancedItem(const FlvTag& tag, LONGLONG record,
                                       const EnhancedTagHeader& header,
                                       const EnhancedTrackItem& item, LONGLONG bodyStart,
                                       HRESULT& routed) {
    const FlvTagType kind = header.kind;
    const DWORD pinId = EnhancedPinId(kind, item.trackId);
    if (!FindOutputPin(pinId)) {
        return true; // a track discovery gave no pin
    }
    if (IsSequenceStart(kind, item.packetType)) {
        NoteEnhancedSequenceStart(kind, item, bodyStart - kFlvTagHeaderSize);
        return true;
    }
    if (kind == kFlvTagVideo && item.packetType == kVideoMetadata) {
        NoteEnhancedColorInfo(item, bodyStart - kFlvTagHeaderSize);
        return true;
    }
    if (!IsEnhancedCodedFrames(kind, item.packetType) || item.payload.empty()) {
        return true; // ends of sequence, configurations and metadata carry no sample
    }
    if (kind == kFlvTagVideo && item.frameType == kFlvFrameKey) {
        NoteEnhancedKeyFrame(item);
    }
    TagPayload payload;
    payload.trackNumber = pinId;
    payload.syncPoint = kind == kFlvTagAudio || item.frameType == kFlvFrameKey;
    payload.nalUnits = kind == kFlvTagVideo && CarriesConvertibleNalUnits(item);
    if (!PacketTime(RepairedMs(tag, record), item.compositionTimeMs, payload.time)) {
        return false;
    }
    NoteRepairCrossing(pinId, record);
    if (payload.time != kNoTime) {
        payload.time += item.nanoOffset / kNanosecondsPerReferenceTime;
    }
    payload.remaining = static_cast<LONGLONG>(item.payload.size());
    file->Seek(bodyStart + static_cast<LONGLONG>(item.offset));
    try {
        ProduceTag(payload, routed);
    } catch (const std::bad_alloc&) {
        VT_TRACE("enhanced track %u (%u ms): no memory for its %zu payload bytes; dropped",
                 unsigned{item.trackId}, tag.timestamp, item.payload.size());
    }
    return true;
}

void CFLVSplitter::NoteEnhancedSequenceStart(FlvTagType kind, const EnhancedTrackItem& item,
                                             LONGLONG tagPosition) {
    EnhancedTrack* known = enhancedTracks.Find(kind, item.trackId);
    try {
        if (known && kind == kFlvTagVideo && NeedsKeyFrame(item.fourcc)) {
            // The type takes its size from a key frame: the record waits for the next one.
            known->sequenceStart.assign(item.payload.begin(), item.payload.end());
            known->changeAt = tagPosition;
            return;
        }
        EnhancedTrack track;
        track.fourcc = item.fourcc;
        track.layout = known ? known->layout : std::nullopt;
        track.color = known ? known->color : std::nullopt;
        track.sequenceStart.assign(item.payload.begin(), item.payload.end());
        ChangeEnhancedType(kind, item.trackId, track, tagPosition);
    } catch (const std::bad_alloc&) {
        // the stream goes on with its configuration
    }
}

void CFLVSplitter::NoteEnhancedKeyFrame(const EnhancedTrackItem& item) {
    EnhancedTrack* known = enhancedTracks.Find(kFlvTagVideo, item.trackId);
    if (!known || known->changeAt < 0) {
        return;
    }
    const LONGLONG at = std::exchange(known->changeAt, -1);
    EnhancedTrack track;
    track.fourcc = item.fourcc;
    track.color = known->color;
    track.sequenceStart = std::exchange(known->sequenceStart, {});
    try {
        track.keyFrame.assign(item.payload.begin(), item.payload.end());
        ChangeEnhancedType(kFlvTagVideo, item.trackId, track, at);
    } catch (const std::bad_alloc&) {
        // the stream goes on with its configuration
    }
}

void CFLVSplitter::ChangeEnhancedType(FlvTagType kind, std::uint8_t trackId,
                                      const EnhancedTrack& track, LONGLONG position) {
    NalStreamConfig config;
    std::vector<CMediaType> types;
    // The new record, not the metadata written for the first one, gives the size.
    const double savedWidth = std::exchange(width, 0.0);
    const double savedHeight = std::exchange(height, 0.0);
    const StreamVerdict verdict = BuildEnhancedType(kind, trackId, track, config, types);
    width = savedWidth;
    height = savedHeight;
    if (verdict == StreamVerdict::kOffered) {
        static_cast<void>(
            ChangeFormat(EnhancedPinId(kind, trackId), types.front(), config, position));
    }
}

void CFLVSplitter::NoteEnhancedColorInfo(const EnhancedTrackItem& item, LONGLONG tagPosition) {
    EnhancedTrack* track = enhancedTracks.Find(kFlvTagVideo, item.trackId);
    const DWORD pinId = EnhancedPinId(kFlvTagVideo, item.trackId);
    CBaseSplitterOutputPin* pin = FindOutputPin(pinId);
    if (!track || !pin || pin->OfferedTypes().empty()) {
        return;
    }
    const std::optional<ColorInfo> before = track->color;
    NoteColorInfo(*track, item.payload);
    if (track->color == before) {
        return;
    }
    try {
        const StreamFormat& format = FormatOf(pinId);
        CMediaType type = format.known ? format.current : pin->OfferedTypes().front();
        ApplyColorInfo(type, track->color.value_or(ColorInfo{}));
        // The NAL configuration stays; only the colour fields differ.
        static_cast<void>(
            ChangeFormat(pinId, type, NalStreamConfig{nalLengthSize, {}}, tagPosition));
    } catch (const std::bad_alloc&) {
        // the stream goes on in its colours
    }
}
