// The demux loop: tag after tag from the reader's position into packets for the output pins.
#include "flv/enhanced_tag.h"
#include "flv/enhanced_tracks.h"
#include "flv/flv_format.h"
#include "flv/flv_splitter.h"
#include "flv/tag_payload.h"
#include "nal/big_endian.h"
#include "nal/length_prefixed.h"
#include "platform/sdk/reference_time_units.h"
#include "trace/trace.h"

#include <algorithm>
#include <array>
#include <new>
#include <span>

namespace {

// Two's complement over 24 bits (the FLV composition time is signed).
LONG SignExtend24(std::uint32_t value) {
    return static_cast<LONG>(value << 8) >> 8;
}

} // namespace

bool CFLVSplitter::PacketTime(LONGLONG decodeMs, LONG compositionMs, REFERENCE_TIME& time) const {
    const LONGLONG trueMs = decodeMs - firstTimestamp + compositionMs;
    const auto ms = static_cast<std::uint32_t>(trueMs); // modulo 2^32, as the format counts
    const REFERENCE_TIME t = REFERENCE_TIME{ms} * kReferenceTimePerMs;
    const REFERENCE_TIME stop = segmentStop;
    const REFERENCE_TIME end = duration;
    if (trueMs < 0) {
        time = kNoTime; // before the first timestamp: no time of its own
        return true;
    }
    if (t < stop) {
        time = t;
        return true;
    }
    // A stop at or beyond the duration is the end of the file: every tag is delivered with
    // its time (the last tags lie at or past a duration taken from the last tag's time).
    if (stop >= end) {
        time = t;
        return true;
    }
    if (t <= end) {
        return false;
    }
    time = kNoTime;
    return true;
}

PacketPtr CFLVSplitter::NewPacket(const TagPayload& payload, std::uint64_t payloadBytes) {
    PacketPtr packet = AcquirePacket(payloadBytes);
    packet->trackNumber = payload.trackNumber;
    packet->syncPoint = payload.syncPoint ? TRUE : FALSE;
    packet->startTime = payload.time;
    packet->stopTime = payload.time + 1; // kNoTime + 1 when there is no time: still no time
    packet->mediaType = TakePendingType(payload.trackNumber);
    const auto due = discontinuityDue.find(payload.trackNumber);
    if (due != discontinuityDue.end()) {
        packet->discontinuity = due->second ? TRUE : FALSE;
        due->second = false;
    }
    return packet;
}

void CFLVSplitter::HandOn(PacketPtr packet, HRESULT& routed) {
    if (!thumbnailMode) {
        routed = RoutePacket(std::move(packet));
        return;
    }
    // Thumbnail mode: video only, from the first keyframe, which is moved to the segment
    // start. A discarded packet leaves the routing result as it was.
    if (packet->trackNumber != kFlvTagVideo) {
        return;
    }
    if (!thumbnailKeyframeSeen) {
        if (!packet->syncPoint) {
            return;
        }
        thumbnailKeyframeSeen = true;
        // A keyframe without a time gives no offset.
        const REFERENCE_TIME offset =
            packet->startTime == kNoTime ? 0 : packet->startTime - segmentStart;
        thumbnailTimeOffset = offset;
        NotifyEvent(kThumbnailKeyframeEvent, static_cast<LONG_PTR>(offset & 0xFFFFFFFF),
                    static_cast<LONG_PTR>(offset >> 32));
    }
    if (packet->startTime != kNoTime) {
        packet->startTime -= thumbnailTimeOffset;
        packet->stopTime -= thumbnailTimeOffset;
    }
    routed = RoutePacket(std::move(packet));
}

void CFLVSplitter::ReadPayload(BYTE* out, LONGLONG count) {
    const LONGLONG start = file->GetPos();
    // The position tells what was delivered; the rest is zeroed below.
    static_cast<void>(file->ByteRead(out, count));
    const LONGLONG delivered = std::clamp<LONGLONG>(file->GetPos() - start, 0, count);
    if (delivered < count) {
        VT_TRACE("%lld of %lld payload bytes at byte %lld could not be read; the rest is zero",
                 static_cast<long long>(delivered), static_cast<long long>(count),
                 static_cast<long long>(start));
    }
    std::fill(out + delivered, out + count, BYTE{0});
}

void CFLVSplitter::ProducePlain(const TagPayload& payload, HRESULT& routed) {
    const auto size = static_cast<std::uint64_t>(payload.remaining);
    PacketPtr packet = NewPacket(payload, size);
    packet->ResizeForOverwrite(size);
    ReadPayload(packet->Data(), payload.remaining);
    HandOn(std::move(packet), routed);
}

void CFLVSplitter::ProduceWithParameterSets(const TagPayload& payload, HRESULT& routed) {
    std::size_t prefix = 0;
    if (resendParameterSets && !parameterSets.empty()) {
        resendParameterSets = 0;
        prefix = parameterSets.size();
    }
    const std::uint64_t size = prefix + static_cast<std::uint64_t>(payload.remaining);
    PacketPtr packet = NewPacket(payload, size);
    packet->ResizeForOverwrite(size);
    std::copy_n(parameterSets.begin(), prefix, packet->Data());
    ReadPayload(packet->Data() + prefix, payload.remaining);
    HandOn(std::move(packet), routed);
}

void CFLVSplitter::ProduceConverted(const TagPayload& payload, HRESULT& routed) {
    // Without a sequence header there is no length size, and no unit can be found.
    if (!nal::IsLengthFieldSize(nalLengthSize)) {
        VT_TRACE("video tag before byte %lld: no sequence header gave a NAL length size; "
                 "dropped",
                 static_cast<long long>(file->GetPos()));
        return;
    }
    const auto fieldSize = static_cast<std::size_t>(nalLengthSize);
    // Each unit consumes its length field, so the loop ends within the tag.
    for (LONGLONG remaining = payload.remaining; remaining >= nalLengthSize;) {
        // Byte by byte, so that a field the file cuts short keeps the bytes it has.
        std::array<BYTE, nal::kMaxLengthFieldSize> field{};
        std::generate_n(field.begin(), fieldSize,
                        [this] { return static_cast<BYTE>(file->BitRead(8)); });
        const std::uint64_t length = nal::LoadBigEndian(std::span(field).first(fieldSize));
        remaining -= nalLengthSize;
        const auto unit = static_cast<LONGLONG>(std::min<std::uint64_t>(length, remaining));
        if (TraceEnabled() && length > static_cast<std::uint64_t>(remaining)) {
            TraceLine("NAL unit at byte %lld claims %llu bytes, the tag holds %lld; cut there",
                      static_cast<long long>(file->GetPos() - nalLengthSize),
                      static_cast<unsigned long long>(length), static_cast<long long>(remaining));
        }
        std::size_t prefix = 0;
        if (resendParameterSets) {
            resendParameterSets = 0;
            prefix = parameterSets.size();
        }
        const auto codeLength = static_cast<std::size_t>(startCodeLength);
        const std::uint64_t size = prefix + codeLength + static_cast<std::uint64_t>(unit);
        PacketPtr packet = NewPacket(payload, size);
        packet->ResizeForOverwrite(size);
        std::copy_n(parameterSets.begin(), prefix, packet->Data());
        std::copy_n(startCode.begin(), codeLength, packet->Data() + prefix);
        ReadPayload(packet->Data() + prefix + codeLength, unit);
        remaining -= unit;
        HandOn(std::move(packet), routed);
    }
}

void CFLVSplitter::ProduceTag(const TagPayload& payload, HRESULT& routed) {
    if (!payload.nalUnits || (avcAnnexB == 0 && hevcAnnexB == 0)) {
        ProducePlain(payload, routed);
    } else if (avcAnnexB == 0 && hevcProbeResult == HevcProbeResult::kStartCodes) {
        ProduceWithParameterSets(payload, routed);
    } else {
        ProduceConverted(payload, routed);
    }
}

FlvBodyStart CFLVSplitter::PeekBodyStart(const FlvTag& tag) const {
    FlvBodyStart start;
    if (tag.dataSize >= 2) {
        if (const BYTE* held = file->PeekWindow(2)) {
            const bool media = tag.type == kFlvTagAudio || tag.type == kFlvTagVideo;
            start = FlvBodyStart{
                true, media && IsEnhancedBody(std::span(held, 1), EnhancedKind(tag.type)), held[0],
                held[1]};
        }
    }
    return start;
}

bool CFLVSplitter::StripSubHeaders(const FlvTag& tag, const FlvBodyStart& start,
                                   TagPayload& payload, LONG& compositionMs) {
    compositionMs = 0;
    if (tag.dataSize == 0) {
        return false;
    }
    if (tag.type == kFlvTagAudio) {
        FlvAudioTagHeader audio{};
        if (start.known) {
            audio = AudioTagHeaderOf(start.first);
        } else if (!ReadTag(audio)) {
            return false;
        }
        payload.trackNumber = kFlvTagAudio;
        payload.syncPoint = true;
        const bool aac = audio.soundFormat == kFlvSoundAac;
        if (start.known) {
            // The peeked bytes are still in the window: one take moves past the sub-header
            // and, for AAC data, its packet type.
            const bool raw = aac && start.second == kFlvAacRaw;
            static_cast<void>(file->TakeFromWindow(raw ? 2 : 1));
            if (aac && start.second == kFlvAacSequenceHeader) {
                NoteAudioSequenceHeader(tag, audio);
            }
            return !aac || raw;
        }
        if (!aac) {
            return true;
        }
        const LONGLONG afterHeader = file->GetPos();
        const auto packetType = file->BitRead(8);
        if (packetType == kFlvAacSequenceHeader) {
            file->Seek(afterHeader);
            NoteAudioSequenceHeader(tag, audio);
        }
        return packetType == kFlvAacRaw;
    }
    if (tag.type != kFlvTagVideo) {
        if (tag.type != kFlvTagScript) {
            VT_TRACE("tag at byte %lld (%u ms): unknown type %u; its %u bytes are skipped",
                     static_cast<long long>(file->GetPos() - kFlvTagHeaderSize), tag.timestamp,
                     unsigned{tag.type}, tag.dataSize);
        }
        return false;
    }
    FlvVideoTagHeader video{};
    if (!ReadTag(video) || video.frameType == kFlvFrameCommand) {
        return false;
    }
    payload.trackNumber = kFlvTagVideo;
    payload.syncPoint = video.frameType == kFlvFrameKey;
    switch (video.codecId) {
    case kFlvCodecVp6:
        file->BitRead(8); // adjustment
        return true;
    case kFlvCodecVp6Alpha:
        file->BitRead(32); // adjustment, offset to the alpha data
        return true;
    case kFlvCodecAvc:
    case kFlvCodecHevc12:
    case kFlvCodecHevc13: {
        // Sequence headers and end-of-sequence tags carry no sample.
        const LONGLONG afterHeader = file->GetPos();
        const auto packetType = file->BitRead(8);
        if (packetType == kFlvAvcSequenceHeader) {
            file->Seek(afterHeader);
            NoteVideoSequenceHeader(tag, video.codecId);
        }
        if (packetType != kFlvAvcNalu) {
            return false;
        }
        compositionMs = SignExtend24(static_cast<std::uint32_t>(file->BitRead(24)));
        payload.nalUnits = true;
        return true;
    }
    default:
        return true;
    }
}

bool CFLVSplitter::DemuxLoop() {
    HRESULT routed = S_OK;
    RestoreFormatsAt(file->GetPos());
    // The routing marks each track's first packet of the segment.
    repairSeen.clear();
    lastSeenRepair = {};
    discontinuityDue.clear();
    // Every pass consumes one whole record; a pending command ends the loop promptly. At the
    // live edge of a file still arriving the next record is waited for (in ReadTag): only
    // the end of a complete file ends the data.
    while (!IsCommandPending() &&
           (AvailableLength() - file->GetPos() > 0 || file->GetLength() > AvailableLength())) {
        if (SkipNextFileHeader()) {
            continue;
        }
        const LONGLONG record = file->GetPos();
        FlvTag tag{};
        if (!ReadTag(tag, true)) {
            break;
        }
        const LONGLONG end = file->GetPos() + tag.dataSize;
        // Learning, the enhanced test and the audio sub-header share one look at the bytes.
        const FlvBodyStart start = PeekBodyStart(tag);
        LearnAtFrontier(tag, record, end, start);
        TagPayload payload;
        LONG compositionMs = 0;
        if (IsEnhancedTag(tag, start)) {
            if (!DemuxEnhancedTag(tag, record, routed)) {
                break; // the segment's stop is reached
            }
        } else if (StripSubHeaders(tag, start, payload, compositionMs)) {
            payload.remaining = end - file->GetPos();
            if (payload.remaining > 0) {
                if (!PacketTime(RepairedMs(tag, record), compositionMs, payload.time)) {
                    break; // the segment's stop is reached
                }
                NoteRepairCrossing(payload.trackNumber, record);
                try {
                    ProduceTag(payload, routed);
                } catch (const std::bad_alloc&) {
                    // A tag whose payload cannot be held is dropped; the stream goes on.
                    VT_TRACE("tag at byte %lld (%u ms): no memory for its %lld payload bytes; "
                             "dropped",
                             static_cast<long long>(end - tag.dataSize - kFlvTagHeaderSize),
                             tag.timestamp, static_cast<long long>(payload.remaining));
                }
            }
        }
        file->Seek(end);
        if (FAILED(routed)) {
            break;
        }
    }
    return true;
}
