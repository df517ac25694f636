// The file's one time line: the origin that packet times, seeks and the duration count from,
// and the keyframe index's times learnt against the tags they point to.
#include "flv/flv_format.h"
#include "flv/flv_splitter.h"
#include "flv/saturating_cast.h"
#include "platform/sdk/reference_time_units.h"
#include "trace/trace.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

// Like FFmpeg, an index entry is believed when the tag at its position lies this close to the
// entry's time, and only the first entries are checked.
constexpr LONGLONG kIndexToleranceMs = 2500;
constexpr std::int32_t kIndexEntriesChecked = 2;

// A legacy audio or video tag's media test from its sub-header byte `first`; the packet type
// byte comes from `second()`, asked only where the codec has one and the tag holds it.
template <typename SecondByte>
bool LegacyCarriesMedia(const FlvTag& tag, std::uint8_t first, bool keyFramesOnly,
                        SecondByte second) {
    if (tag.type == kFlvTagAudio) {
        const auto soundFormat = static_cast<std::uint8_t>(first >> 4);
        return soundFormat != kFlvSoundAac || (tag.dataSize > 1 && second() == kFlvAacRaw);
    }
    // Video counts from its first key frame, where decoding can begin.
    const auto frameType = static_cast<std::uint8_t>(first >> 4);
    const auto codecId = static_cast<std::uint8_t>(first & 0x0F);
    if (frameType == kFlvFrameCommand || (keyFramesOnly && frameType != kFlvFrameKey)) {
        return false;
    }
    const bool nalUnits =
        codecId == kFlvCodecAvc || codecId == kFlvCodecHevc12 || codecId == kFlvCodecHevc13;
    return !nalUnits || (tag.dataSize > 1 && second() == kFlvAvcNalu);
}

} // namespace

bool CFLVSplitter::CarriesMedia(const FlvTag& tag, VideoFrames frames) {
    if (tag.dataSize == 0) {
        return false;
    }
    if (IsEnhancedTag(tag)) {
        return EnhancedCarriesMedia(tag);
    }
    if (tag.type != kFlvTagAudio && tag.type != kFlvTagVideo) {
        return false;
    }
    if (!WaitForData(1, "CFLVSplitter::ReadTag")) {
        return false;
    }
    const auto first = static_cast<std::uint8_t>(file->BitRead(8));
    return LegacyCarriesMedia(tag, first, frames == VideoFrames::kKeyFrames,
                              [this] { return file->BitRead(8); });
}

bool CFLVSplitter::CarriesMedia(const FlvTag& tag, VideoFrames frames, const FlvBodyStart& start) {
    if (!start.known || start.enhanced || (tag.type != kFlvTagAudio && tag.type != kFlvTagVideo)) {
        return CarriesMedia(tag, frames);
    }
    return LegacyCarriesMedia(tag, start.first, frames == VideoFrames::kKeyFrames,
                              [&start] { return start.second; });
}

CFLVSplitter::MediaBegins CFLVSplitter::FindTimeOrigin() {
    // Writers put the decoder configurations at 0 and the media later (copied timestamps,
    // cuts, live recordings): the origin is the earlier of the first audio tag and the first
    // video key frame with media (a decode delay can put the first video tag before an
    // earlier audio tag), else the first audio or video tag.
    std::optional<std::uint32_t> firstAudioVideo;
    MediaBegins firstMedia;
    file->Seek(dataOffset);
    FlvTag tag{};
    for (std::uint32_t count = 0;
         count < kFlvDiscoveryTagLimit && !(firstMedia[0] && firstMedia[1]); ++count) {
        static_cast<void>(SkipNextFileHeader());
        const LONGLONG record = file->GetPos();
        if (!ReadTag(tag, false)) {
            break;
        }
        const LONGLONG tagEnd = file->GetPos() + tag.dataSize;
        if (tag.type == kFlvTagAudio || tag.type == kFlvTagVideo) {
            const auto time = SaturatingCast<std::uint32_t>(RepairedMs(tag, record));
            firstAudioVideo = firstAudioVideo.value_or(time);
            std::optional<std::uint32_t>& first = firstMedia[tag.type == kFlvTagVideo ? 1 : 0];
            if (!first && CarriesMedia(tag)) {
                first = time;
            }
        }
        file->Seek(tagEnd);
    }
    if (firstMedia[0] || firstMedia[1]) {
        firstAudioVideo =
            std::min(firstMedia[0].value_or(UINT32_MAX), firstMedia[1].value_or(UINT32_MAX));
    }
    firstTimestamp = firstAudioVideo.value_or(0);
    firstTimestampSet = firstAudioVideo ? TRUE : FALSE;
    if (firstTimestamp != 0) {
        VT_TRACE("time origin: the first tag with media, at %u ms", unsigned{firstTimestamp});
    }
    return firstMedia;
}

REFERENCE_TIME CFLVSplitter::FileTime(REFERENCE_TIME streamTime) const {
    const REFERENCE_TIME origin = REFERENCE_TIME{firstTimestamp} * kReferenceTimePerMs;
    return streamTime > std::numeric_limits<REFERENCE_TIME>::max() - origin
               ? std::numeric_limits<REFERENCE_TIME>::max()
               : streamTime + origin;
}

bool CFLVSplitter::TagHeaderAvailable(ULONGLONG tagPosition) {
    const auto length = static_cast<ULONGLONG>(AvailableLength());
    return tagPosition <= length && length - tagPosition >= kFlvTagHeaderSize;
}

bool CFLVSplitter::TagTimeAt(ULONGLONG tagPosition, LONGLONG& milliseconds) {
    if (tagPosition < ULONGLONG{dataOffset} + kFlvPreviousTagSizeBytes ||
        !TagHeaderAvailable(tagPosition)) {
        return false;
    }
    file->Seek(static_cast<LONGLONG>(tagPosition - kFlvPreviousTagSizeBytes));
    FlvTag tag{};
    if (!ReadTag(tag, false) || (tag.type != kFlvTagAudio && tag.type != kFlvTagVideo)) {
        return false;
    }
    milliseconds = tag.timestamp;
    return true;
}

// How the first index entries fit the tags they point to, their times taken as file times
// (absolute) or as counted from the origin (relative): whether each is within the tolerance,
// and the sum of the differences.
struct CFLVSplitter::IndexFit {
    bool absolute = true;
    bool relative = true;
    LONGLONG absoluteError = 0;
    LONGLONG relativeError = 0;
};

CFLVSplitter::IndexFit CFLVSplitter::FitIndex() {
    IndexFit fit;
    const CKeyframeIndex& index = *keyframeIndex;
    const std::int32_t checked = std::min(kIndexEntriesChecked, index.entryCount);
    for (std::int32_t i = 0; i < checked; ++i) {
        if (!file->IsWholeFileAvailable() && !TagHeaderAvailable(index.positions[i])) {
            // A file still arriving: its index is taken as file times, unchecked, rather
            // than waited for.
            VT_TRACE("keyframe index: the tag at byte %llu has not arrived; its times are "
                     "taken as file times",
                     static_cast<unsigned long long>(index.positions[i]));
            return {true, false, 0, 0};
        }
        LONGLONG tagMs = 0;
        if (!TagTimeAt(index.positions[i], tagMs)) {
            return {false, false, 0, 0};
        }
        const LONGLONG entryMs = index.times[i] / kReferenceTimePerMs;
        const LONGLONG a = std::llabs(tagMs - entryMs);
        const LONGLONG r = std::llabs(tagMs - LONGLONG{firstTimestamp} - entryMs);
        fit.absolute = fit.absolute && a <= kIndexToleranceMs;
        fit.relative = fit.relative && r <= kIndexToleranceMs;
        fit.absoluteError += a;
        fit.relativeError += r;
    }
    return fit;
}

void CFLVSplitter::LearnIndexTimes() {
    if (!keyframeIndex || keyframeIndex->entryCount <= 0) {
        return;
    }
    CKeyframeIndex& index = *keyframeIndex;
    const IndexFit fit = FitIndex();
    if (!fit.absolute && !fit.relative) {
        VT_TRACE("keyframe index: its first entries (%.3f s at byte %llu) are not at tags of "
                 "their times; the index is dropped",
                 TraceSeconds(index.times[0]), static_cast<unsigned long long>(index.positions[0]));
        index.Empty();
        return;
    }
    const REFERENCE_TIME origin = REFERENCE_TIME{firstTimestamp} * kReferenceTimePerMs;
    if (origin == 0 || (fit.relative && (!fit.absolute || fit.relativeError < fit.absoluteError))) {
        return; // already on the stream time line
    }
    VT_TRACE("keyframe index: its times are file times; counted from the origin at %u ms",
             unsigned{firstTimestamp});
    constexpr REFERENCE_TIME kLowest = std::numeric_limits<REFERENCE_TIME>::min();
    for (std::int32_t i = 0; i < index.entryCount; ++i) {
        index.times[i] = index.times[i] >= kLowest + origin ? index.times[i] - origin : kLowest;
    }
}
