// Positioning the reader for a new segment: through the keyframe index, or by scanning the
// file, backwards along the PreviousTagSize chain or forwards over widening windows.
#include "flv/flv_format.h"
#include "flv/flv_splitter.h"
#include "flv/irap_picture.h"
#include "flv/saturating_cast.h"
#include "platform/sdk/reference_time_units.h"
#include "trace/trace.h"

#include <algorithm>
#include <limits>
#include <new>

namespace {

constexpr LONGLONG kFirstWindow = 256 * 1024;
constexpr LONGLONG kMaxWindow = LONGLONG{1} << 60;
// A record starts with the 4-byte PreviousTagSize field, before its 11-byte tag header.
constexpr LONGLONG kRecordToTag = kFlvPreviousTagSizeBytes;

} // namespace

// What the scans need of the stream: a pin for each kind of tag, and which were satisfied.
struct CFLVSplitter::SeekNeeds {
    bool audio = false;
    bool video = false;
};

void CFLVSplitter::DemuxSeek(REFERENCE_TIME start) {
    if (duration == 0 || start <= 0) {
        file->Seek(dataOffset);
        return;
    }
    // The scans read tags around the target on the repaired time line.
    const REFERENCE_TIME reach = FileTime(start);
    LearnBeforeSeek(start, reach > std::numeric_limits<REFERENCE_TIME>::max() - keyframeSeekWindow
                               ? reach
                               : reach + keyframeSeekWindow);
    if (keyframeIndex && keyframeIndex->entryCount > 0 && start < indexLimit) {
        const std::int32_t i = keyframeIndex->Lookup(start);
        // A target before the first indexed keyframe starts at the data.
        if (i < 0) {
            VT_TRACE("seek %.3f s: before the first keyframe of the index; starting at the data "
                     "(byte %u)",
                     TraceSeconds(start), unsigned{dataOffset});
            file->Seek(dataOffset);
        } else {
            const ULONGLONG tagPosition = keyframeIndex->positions[i];
            if (TraceEnabled() && tagPosition > static_cast<ULONGLONG>(file->GetLength())) {
                TraceLine("seek %.3f s: the keyframe index points to byte %llu, past the end of "
                          "the data (%lld bytes)",
                          TraceSeconds(start), static_cast<unsigned long long>(tagPosition),
                          static_cast<long long>(file->GetLength()));
            }
            file->Seek(SaturatingCast<LONGLONG>(tagPosition) - kRecordToTag);
        }
        keyframeSeek = 0;
        return;
    }
    if (prevTagSizeUnreliable) {
        VT_TRACE("seek %.3f s: no keyframe index and PreviousTagSize not trusted; scanning "
                 "forward in widening windows",
                 TraceSeconds(start));
        AlternateSeek(start);
    } else {
        NormalSeek(start);
    }
}

LONGLONG CFLVSplitter::EstimatePosition(REFERENCE_TIME start) {
    const REFERENCE_TIME end = duration;
    if (end <= 0) {
        return 0;
    }
    const double body = static_cast<double>(file->GetLength() - LONGLONG{dataOffset});
    const auto estimate = SaturatingCast<LONGLONG>(dataOffset + body * static_cast<double>(start) /
                                                                    static_cast<double>(end));
    // A target past the end estimates the end, so that the scans start inside the file and
    // end at its last keyframe rather than at the data start. Past the learnt time line of a
    // repaired file the tags' offsets are not known: the scans start where it ends.
    const LONGLONG inFile = std::min(estimate, file->GetLength());
    return timeRepair.Repairs().empty() ? inFile : std::min(inFile, timeRepair.Frontier());
}

CFLVSplitter::SeekNeeds CFLVSplitter::PinsToSatisfy(REFERENCE_TIME start) {
    SeekNeeds needs;
    needs.audio = FindOutputPin(kFlvTagAudio) != nullptr;
    needs.video = FindOutputPin(kFlvTagVideo) != nullptr;
    // The streams' first tag times are file times, the target a stream time.
    const REFERENCE_TIME target = FileTime(start);
    const bool audioBegun = REFERENCE_TIME{firstAudioMs} * kReferenceTimePerMs <= target;
    const bool videoBegun = REFERENCE_TIME{firstVideoMs} * kReferenceTimePerMs <= target;
    // A stream that begins after the target has no tag before it to find; while the other
    // has begun, the scan looks for that one's alone.
    if (needs.audio && needs.video && audioBegun != videoBegun) {
        VT_TRACE("seek %.3f s: the %s stream begins later; looking only for %s",
                 TraceSeconds(start), audioBegun ? "video" : "audio",
                 audioBegun ? "an audio tag" : "a keyframe");
        needs.audio = audioBegun;
        needs.video = videoBegun;
    }
    return needs;
}

bool CFLVSplitter::ReadScanHeader(FlvTag& tag, const char* label) {
    if (!WaitForData(kFlvRecordHeaderSize, label)) {
        return false;
    }
    tag = ReadRecordHeader();
    return true;
}

bool CFLVSplitter::IsKeyframeTag(const FlvTag& tag) {
    if (tag.type == kFlvTagVideo && IsEnhancedTag(tag)) {
        return IsEnhancedKeyframe(tag);
    }
    FlvVideoTagHeader video{};
    return tag.type == kFlvTagVideo && ReadTag(video) && IsPictureKeyframe(video);
}

bool CFLVSplitter::IsPictureKeyframe(const FlvVideoTagHeader& video) {
    if (video.frameType != kFlvFrameKey) {
        return false;
    }
    // Muxers mark the AVC / HEVC end-of-sequence tag as a key frame too, but it holds no
    // picture to start from.
    const bool nalUnits = video.codecId == kFlvCodecAvc || video.codecId == kFlvCodecHevc12 ||
                          video.codecId == kFlvCodecHevc13;
    return !nalUnits || file->BitRead(8, true) != kFlvAvcEndOfSequence;
}

bool CFLVSplitter::TagHasIrapPicture(const FlvTag& tag) {
    const LONGLONG saved = file->GetPos();
    file->BitRead(8);  // packet type
    file->BitRead(24); // composition time
    const LONGLONG size = std::min<LONGLONG>(LONGLONG{tag.dataSize} - kFlvMediaSubHeaderSize -
                                                 kFlvAvcPacketHeaderSize,
                                             file->GetRemaining());
    bool irap = false;
    if (size > 0) {
        std::vector<BYTE> payload(static_cast<std::size_t>(size));
        // Bytes a failing read leaves out stay zero and hold no NAL unit.
        static_cast<void>(file->ByteRead(payload.data(), size));
        irap = HasIrapPicture(hevcProbeResult, nalLengthSize, payload);
    }
    file->Seek(saved);
    return irap;
}

void CFLVSplitter::NormalSeek(REFERENCE_TIME start) {
    LONGLONG pos = EstimatePosition(start);
    if (!SyncToTag(pos)) {
        pos = (LONGLONG{dataOffset} + pos) / 2;
        VT_TRACE("seek %.3f s: no tag after the estimated byte; trying from byte %lld",
                 TraceSeconds(start), static_cast<long long>(pos));
        if (!SyncToTag(pos)) {
            VT_TRACE("seek %.3f s: no tag found; starting at the data (byte %u)",
                     TraceSeconds(start), unsigned{dataOffset});
            file->Seek(dataOffset);
            return;
        }
    }
    // The scans compare tag times: from here on the target is one too.
    const REFERENCE_TIME target = FileTime(start);
    const REFERENCE_TIME lo = target - keyframeSeekWindow;
    const REFERENCE_TIME hi = target + keyframeSeekWindow;

    // Forward to the first tag at or after the target; each pass moves past one record.
    // When the data ends first (a target past the last tag), the backward phase starts at
    // the last whole record instead of the trailing bytes after it.
    LONGLONG lastRecord = -1;
    for (FlvTag tag{};;) {
        static_cast<void>(SkipNextFileHeader());
        const LONGLONG record = file->GetPos();
        if (!ReadScanHeader(tag, "CFLVSplitter::NormalSeek")) {
            if (lastRecord >= 0 && !IsCommandPending()) {
                VT_TRACE("seek %.3f s: the data ends before the target; scanning back from the "
                         "last tag at byte %lld",
                         TraceSeconds(start), static_cast<long long>(lastRecord + kRecordToTag));
                file->Seek(lastRecord);
            }
            break;
        }
        lastRecord = record;
        const REFERENCE_TIME t = RepairedTime(tag, record);
        const LONGLONG end = file->GetPos() + tag.dataSize;
        if (keyframeSeek && lo < t && t < hi && IsKeyframeTag(tag)) {
            file->Seek(record);
            return;
        }
        if (t >= target) {
            file->Seek(record);
            break;
        }
        if (!WaitForData(static_cast<DWORD>(end - file->GetPos()), "CFLVSplitter::NormalSeek")) {
            return;
        }
        file->Seek(end);
    }
    ScanBackwards(start, lo, hi);
}

void CFLVSplitter::ScanBackwards(REFERENCE_TIME start, REFERENCE_TIME lo, REFERENCE_TIME hi) {
    SeekNeeds needs = PinsToSatisfy(start);
    if (!needs.audio && !needs.video) {
        return; // nothing to satisfy: the reader stays where the forward phase stopped
    }
    const REFERENCE_TIME target = FileTime(start);
    LONGLONG keyframeRecord = -1; // the keyframe found while audio is still looked for
    // Each step goes to the record before, at least 4 bytes back, and ends before the data
    // start, whatever the PreviousTagSize fields say.
    for (LONGLONG record = file->GetPos(); record >= LONGLONG{dataOffset};) {
        FlvTag tag{};
        if (!ReadScanHeader(tag, "CFLVSplitter::NormalSeek")) {
            break;
        }
        const LONGLONG body = file->GetPos();
        const LONGLONG previous = PreviousRecord(record, tag);
        file->Seek(body);
        const REFERENCE_TIME t = RepairedTime(tag, record);
        // Audio behind other video (an audio stream that ended before the target) would start
        // the video with pictures the keyframe does not let decode: start at the keyframe.
        if (keyframeRecord >= 0 && tag.type == kFlvTagVideo) {
            VT_TRACE("seek %.3f s: no audio tag between the keyframe and the target; starting "
                     "at the keyframe (byte %lld)",
                     TraceSeconds(start), static_cast<long long>(keyframeRecord + kRecordToTag));
            file->Seek(keyframeRecord);
            return;
        }
        if (keyframeSeek && lo < t && t < hi && tag.type == kFlvTagVideo) {
            if (IsKeyframeTag(tag)) {
                file->Seek(record);
                return;
            }
        } else if (t <= target) {
            if (tag.type == kFlvTagAudio) {
                FlvAudioTagHeader audio{};
                if (ReadTag(audio)) {
                    needs.audio = false;
                }
            } else if (tag.type == kFlvTagVideo && IsEnhancedTag(tag)) {
                needs.video = needs.video && !IsEnhancedKeyframe(tag);
            } else if (tag.type == kFlvTagVideo) {
                FlvVideoTagHeader video{};
                if (needs.video && ReadTag(video) &&
                    (IsPictureKeyframe(video) ||
                     (hevcSeen && hevcId13Seen && TagHasIrapPicture(tag)))) {
                    needs.video = false;
                    keyframeRecord = needs.audio ? record : -1;
                }
            }
        }
        if (!needs.audio && !needs.video) {
            file->Seek(record);
            return;
        }
        record = previous;
        file->Seek(record);
    }
    VT_TRACE("seek %.3f s: scanning back found no %s before the target; starting at the data "
             "(byte %u)",
             TraceSeconds(start), needs.video ? "keyframe" : "audio tag", unsigned{dataOffset});
    file->Seek(dataOffset);
}

// What the forward scan of one window found before the target.
struct CFLVSplitter::WindowScan {
    // The reader is where the seek ends: at a keyframe within the keyframe-seek window, or
    // wherever a wait for data gave up.
    bool positioned = false;
    bool audioSeen = false;
    bool keyframeSeen = false;
    LONGLONG candidate = 0; // the record to start at when the needs are met
};

CFLVSplitter::WindowScan CFLVSplitter::ScanWindow(LONGLONG& pos, REFERENCE_TIME start,
                                                  const SeekNeeds& needs) {
    WindowScan scan;
    if (!SyncToTag(pos)) {
        return scan;
    }
    const REFERENCE_TIME target = FileTime(start);
    const REFERENCE_TIME lo = target - keyframeSeekWindow;
    // Each pass moves past one whole record; the scan ends at the target time or where the
    // data ends.
    for (FlvTag tag{};;) {
        static_cast<void>(SkipNextFileHeader());
        const LONGLONG record = file->GetPos();
        if (!ReadScanHeader(tag, "CFLVSplitter::AlternateSeek")) {
            return scan;
        }
        const REFERENCE_TIME t = RepairedTime(tag, record);
        if (t >= target) {
            return scan;
        }
        const LONGLONG next = record + kFlvRecordHeaderSize + tag.dataSize;
        if (keyframeSeek && t > lo && tag.type == kFlvTagVideo) {
            if (IsKeyframeTag(tag)) {
                file->Seek(record);
                scan.positioned = true;
                return scan;
            }
            file->Seek(next);
            continue;
        }
        FlvAudioTagHeader audio{};
        if (needs.audio && tag.type == kFlvTagAudio && ReadTag(audio)) {
            scan.audioSeen = true;
            if (!needs.video) {
                scan.candidate = record;
            }
        } else if (needs.video && IsKeyframeTag(tag)) {
            scan.keyframeSeen = true;
            scan.candidate = record;
        }
        if (!WaitForData(tag.dataSize, "CFLVSplitter::AlternateSeek")) {
            scan.positioned = true;
            return scan;
        }
        file->Seek(next);
    }
}

void CFLVSplitter::AlternateSeek(REFERENCE_TIME start) {
    const SeekNeeds needs = PinsToSatisfy(start);
    LONGLONG anchor = EstimatePosition(start);
    // Each attempt begins at least twice as far back as the one before, down to the data
    // start, where the last attempt is made. The step reaches kMaxWindow (1 EiB) in 42
    // doublings, so in any shorter file the attempts end there.
    for (LONGLONG step = kFirstWindow;; step = std::min(step * 2, kMaxWindow)) {
        const LONGLONG windowStart = std::max<LONGLONG>(dataOffset, anchor - step);
        LONGLONG pos = windowStart;
        const WindowScan scan = ScanWindow(pos, start, needs);
        if (scan.positioned) {
            return;
        }
        if ((!needs.audio || scan.audioSeen) && (!needs.video || scan.keyframeSeen)) {
            file->Seek(scan.candidate);
            return;
        }
        if (windowStart == LONGLONG{dataOffset}) {
            VT_TRACE("seek %.3f s: no window held a %s before the target; starting at the data "
                     "(byte %u)",
                     TraceSeconds(start),
                     needs.video && !scan.keyframeSeen ? "keyframe" : "audio tag",
                     unsigned{dataOffset});
            file->Seek(dataOffset);
            return;
        }
        VT_TRACE("seek %.3f s: the window from byte %lld held no %s before the target; "
                 "widening it",
                 TraceSeconds(start), static_cast<long long>(windowStart),
                 needs.video && !scan.keyframeSeen ? "keyframe" : "audio tag");
        anchor = pos;
    }
}
