// Stream discovery: the FLV header, the first tags of the file, one output pin per stream
// with its media type, the metadata and the duration.
#include "flv/audio_media_type.h"
#include "flv/flv_format.h"
#include "flv/flv_splitter.h"
#include "flv/saturating_cast.h"
#include "nal/start_code.h"
#include "platform/sdk/formats.h"
#include "platform/sdk/media_guids.h"
#include "platform/sdk/reference_time_units.h"
#include "splitter/base_splitter_output_pin.h"
#include "trace/trace.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <new>
#include <optional>

namespace {

constexpr LONGLONG kTailScanBytes = 256 * 1024;

// The metadata duration in reference time, rounded to whole microseconds the way the
// file's six-decimal text form of it reads.
REFERENCE_TIME MetadataDuration(double seconds) {
    char text[100];
    const auto printed =
        std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 6);
    double rounded = seconds;
    std::from_chars(text, printed.ptr, rounded);
    return static_cast<REFERENCE_TIME>(rounded * static_cast<double>(kReferenceTimePerSecond));
}

// Tags of each kind that discovery examined, for the trace of a stream it offered no pin for.
struct ExaminedTags {
    int audio = 0;
    int video = 0;
};

// Reads the wanted flags as the discovery loop left them. A kind that was offered, refused or
// given up as unannounced has its flag cleared and is passed over here.
void TraceUnofferedStreams(const ExaminedTags& examined, bool audioWanted, bool videoWanted,
                           int tagsRead) {
    if (audioWanted && examined.audio > 0) {
        VT_TRACE("audio: %d tags among the first %d gave no media type; no audio pin",
                 examined.audio, tagsRead);
    }
    if (videoWanted && examined.video > 0) {
        VT_TRACE("video: %d tags among the first %d gave no media type (key frames with a "
                 "known codec and sequence header are needed); no video pin",
                 examined.video, tagsRead);
    }
}

// The metadata's word on a stream outweighs the header flag, which writers set by habit.
bool Announced(bool headerFlag, StreamHint hint) {
    return hint == StreamHint::kAnnounced || (headerFlag && hint != StreamHint::kDenied);
}

// The first tag of a kind wins and later calls change nothing. The optional keeps "no tag yet"
// apart from a stream that really begins at 0 ms.
void NoteStreamBegins(LONGLONG repairedMs, std::optional<DWORD>& begins) {
    if (!begins) {
        begins = SaturatingCast<DWORD>(repairedMs);
    }
}

// Overlays only what the newer record states, so a later script tag that is silent on a stream
// does not erase what an earlier one said. The duration and file size are not merged here;
// ExamineScriptTag takes them straight from each record.
void MergeHints(const FlvMetadata& from, FlvMetadata& into) {
    if (from.audioHint != StreamHint::kUnknown) {
        into.audioHint = from.audioHint;
    }
    if (from.videoHint != StreamHint::kUnknown) {
        into.videoHint = from.videoHint;
    }
    if (!from.trackInfo.audio.empty()) {
        into.trackInfo.audio = from.trackInfo.audio;
    }
    if (!from.trackInfo.video.empty()) {
        into.trackInfo.video = from.trackInfo.video;
    }
}

// The search past the first tags for the announced streams they did not show. Every tag it
// passes is within both bounds, so a file that lies about its streams costs at most them.
class LateStreamSearch {
public:
    LateStreamSearch(LONGLONG dataOffset, DWORD timeLimitMs, LONGLONG byteLimit)
        : byteEnd(dataOffset + byteLimit), timeLimitMs(timeLimitMs) {}

    // Must see media tags from the start of discovery, before Begin, because the time limit counts
    // from the file's first audio or video tag and not from where the late search starts.
    void NoteMediaTag(const FlvTag& tag) {
        if (!firstTimeSet) {
            firstTime = tag.timestamp;
            firstTimeSet = true;
        }
    }
    // Begins the search for the streams still wanted that are announced; false when there
    // are none.
    bool Begin(bool audio, bool video, std::uint32_t tagsRead) {
        active = audio || video;
        if (active) {
            VT_TRACE("%s announced but not among the first %u tags; looking further, up to %u ms "
                     "of tag time and byte %lld",
                     audio && video ? "audio and video" : (audio ? "audio" : "video"), tagsRead,
                     static_cast<unsigned>(timeLimitMs), static_cast<long long>(byteEnd));
        }
        return active;
    }
    bool Active() const { return active; }
    // True when the tag starting at `start` lies beyond a bound.
    bool Beyond(const FlvTag& tag, LONGLONG start) const {
        const bool late =
            firstTimeSet && std::uint64_t{tag.timestamp} > std::uint64_t{firstTime} + timeLimitMs;
        return late || start + kFlvTagHeaderSize + tag.dataSize > byteEnd;
    }

private:
    LONGLONG byteEnd;
    DWORD timeLimitMs;
    std::uint32_t firstTime = 0;
    bool firstTimeSet = false;
    bool active = false;
};

} // namespace

HRESULT CFLVSplitter::CreateOutputs(IAsyncReader* reader) {
    if (!reader) {
        return E_POINTER;
    }
    std::copy(nal::kStartCode.begin(), nal::kStartCode.end(), startCode.begin());
    startCodeLength = static_cast<LONGLONG>(nal::kStartCode.size());
    // The old reader goes first, and the new one is stored only after its constructor has reported
    // success through hr. After a failure the member is therefore empty and never holds a
    // half-built reader.
    file.reset();
    HRESULT hr = S_OK;
    std::unique_ptr<CBaseSplitterFileEx> created(
        new (std::nothrow) CBaseSplitterFileEx(reader, hr, kFlvReaderCacheSize));
    if (!created) {
        return E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        return hr;
    }
    file = std::move(created);

    currentPosition = 0;
    newStart = 0;
    duration = 0;
    segmentStop = 0;
    newStop = 0;
    if (keyframeIndex) {
        keyframeIndex->Empty();
    }
    // The vectors and strings used during discovery report exhausted memory by throwing. The
    // exception is turned into an HRESULT here so that it does not leave this method.
    try {
        return DiscoverStreams();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Walks the tags in two stages: the first kFlvDiscoveryTagLimit tags, then a bounded search for
// streams that were announced but not yet met. Once the loop ends, the times it gathered set the
// origin, the stream begins and the duration.
HRESULT CFLVSplitter::DiscoverStreams() {
    FlvHeader header{};
    if (!ReadHeader(header)) {
        return E_FAIL;
    }
    dataOffset = header.dataOffset;

    // Nothing of an earlier file carries over into this one's types and times.
    prevTagSizeUnreliable = false;
    firstTimestampSet = FALSE;
    hevcProbeResult = HevcProbeResult::kLengthPrefixed;
    // Loaded again from the host's setting for each file, because ExamineHevcHeader overwrites the
    // working copy with what the stream turns out to be.
    hevcAnnexB = hostHevcAnnexB.Load();
    enhancedTracks.Clear();
    enhancedTrackInfo = {};
    enhancedTagsSeen = false;
    nalLengthSize = 0;
    parameterSets.clear();
    durationFromMetadata = false;
    metadataFileSize = 0;
    const FilterMetadataValues defaults;
    frameRate = defaults.frameRate;
    audioDataRate = defaults.audioDataRate;
    videoDataRate = defaults.videoDataRate;
    height = defaults.height;
    width = defaults.width;

    bool audioWanted = true;
    bool videoWanted = true;
    int pinsCreated = 0;
    std::uint32_t expectedPreviousTagSize = 0;
    timeRepair.Restart(dataOffset, timeRepairSettings);
    file->Seek(dataOffset);
    FlvTag tag{};
    bool more = ReadTag(tag, false);
    // A concatenated file's metadata is not this file's.
    bool inNextFile = false;
    ExaminedTags examined;
    FlvMetadata hints;
    LateStreamSearch late(dataOffset, lateStreamSearchMs, lateStreamSearchBytes);
    std::optional<DWORD> audioBegins;
    std::optional<DWORD> videoBegins;
    std::uint32_t count = 0;
    for (; more && (audioWanted || videoWanted || EnhancedTracksWanted(count)); ++count) {
        // ReadTag leaves the position at the tag's body, so both ends follow from it. For the
        // first tag after a 9-byte file header the body is at 24; with 100 bytes of data the tag
        // starts at 13 and ends at 124.
        const LONGLONG tagEnd = file->GetPos() + tag.dataSize;
        const LONGLONG tagStart = tagEnd - tag.dataSize - kFlvTagHeaderSize;
        // Reached once, between the two stages. From here on a kind stays wanted only if it was
        // announced and no enhanced track of it has a pin. Audio is dropped in thumbnail mode.
        if (count == kFlvDiscoveryTagLimit) {
            // Enhanced tracks keep their kind wanted through the first tags, since another
            // track may follow; a kind that has a track by now is found, except for the
            // tracks still wanted one by one.
            audioWanted = audioWanted && !thumbnailMode &&
                          !enhancedTracks.AnyOffered(kFlvTagAudio) &&
                          Announced(header.flags & kFlvHeaderFlagAudio, hints.audioHint);
            videoWanted = videoWanted && !enhancedTracks.AnyOffered(kFlvTagVideo) &&
                          Announced(header.flags & kFlvHeaderFlagVideo, hints.videoHint);
            const bool audioTracks =
                !thumbnailMode && enhancedTracks.Wanted(kFlvTagAudio, enhancedTrackInfo.audio);
            const bool videoTracks = enhancedTracks.Wanted(kFlvTagVideo, enhancedTrackInfo.video);
            if (!late.Begin(audioWanted || audioTracks, videoWanted || videoTracks, count)) {
                break;
            }
        }
        // Tested before the tag is learned from or counted, so a tag outside the bounds affects
        // neither the time line nor the count in the final trace.
        if (late.Active() && late.Beyond(tag, tagStart)) {
            VT_TRACE("tag at byte %lld (%u ms) is beyond the late-stream search; %s%s not found",
                     static_cast<long long>(tagStart), tag.timestamp, audioWanted ? "audio" : "",
                     audioWanted && videoWanted ? " and video" : (videoWanted ? "video" : ""));
            break;
        }
        // The position passed on is that of the PreviousTagSize field, four bytes before the tag
        // header. ScanTailForDuration names its records by the same position when it asks for
        // repaired times.
        LearnAtFrontier(tag, tagStart - kFlvPreviousTagSizeBytes, tagEnd);
        if (tag.type == kFlvTagAudio || tag.type == kFlvTagVideo) {
            late.NoteMediaTag(tag);
            NoteStreamBegins(RepairedMs(tag, tagStart - kFlvPreviousTagSizeBytes),
                             tag.type == kFlvTagAudio ? audioBegins : videoBegins);
        }
        // The first tag has no predecessor to compare with. After a tag with 100 bytes of data the
        // next one must say 111, the data plus the 11-byte header. One mismatch is enough, and the
        // mark stays for the rest of the file.
        if (count > 0 && tag.previousTagSize != expectedPreviousTagSize && !prevTagSizeUnreliable) {
            prevTagSizeUnreliable = true;
            VT_TRACE("tag at byte %lld: PreviousTagSize %u, the tag before took %u; sizes are "
                     "not trusted, seeks scan forward",
                     static_cast<long long>(tagStart), tag.previousTagSize,
                     expectedPreviousTagSize);
        }
        expectedPreviousTagSize = tag.dataSize + kFlvTagHeaderSize;

        // Made anew for each tag, so a type left half filled by a tag that gave no verdict cannot
        // leak into the next attempt.
        std::vector<CMediaType> types(1); // what the pin offers, the preferred first
        StreamVerdict verdict = StreamVerdict::kWantedAgain;
        if (IsEnhancedTag(tag)) {
            enhancedTagsSeen = true;
            const HRESULT hr = thumbnailMode && tag.type == kFlvTagAudio
                                   ? S_OK
                                   : ExamineEnhancedTag(tag, pinsCreated);
            if (FAILED(hr)) {
                return hr;
            }
        } else if (tag.type == kFlvTagAudio && !thumbnailMode && tag.dataSize != 0 && audioWanted) {
            verdict = ExamineAudioTag(tag, types);
            // Both an offer and a refusal end the search for this kind; only kWantedAgain keeps
            // later tags coming here. Video follows the same rule below.
            audioWanted = verdict == StreamVerdict::kWantedAgain;
            ++examined.audio;
        } else if (tag.type == kFlvTagVideo && tag.dataSize != 0 && videoWanted) {
            verdict = ExamineVideoTag(tag, types.front());
            videoWanted = verdict == StreamVerdict::kWantedAgain;
            ++examined.video;
        } else if (tag.type == kFlvTagScript && tag.dataSize != 0 && !late.Active() &&
                   !inNextFile) {
            ExamineScriptTag(tag, hints);
        }
        if (verdict == StreamVerdict::kOutOfMemory) {
            return E_OUTOFMEMORY;
        }
        if (verdict == StreamVerdict::kNotWanted) {
            VT_TRACE("%s tag at byte %lld (%u ms) refused; the stream is not looked for again",
                     tag.type == kFlvTagAudio ? "audio" : "video", static_cast<long long>(tagStart),
                     tag.timestamp);
        }
        // Streams in the older tag form use the tag type as their track number, so an existing pin
        // under that number means the place is taken. Changing the verdict only prevents a second
        // pin: the wanted flag was cleared above, so the search does not resume.
        if (verdict == StreamVerdict::kOffered && FindOutputPin(tag.type)) {
            verdict = StreamVerdict::kWantedAgain; // an enhanced track 0 holds the pin
        }
        if (verdict == StreamVerdict::kOffered) {
            const bool audio = tag.type == kFlvTagAudio;
            const HRESULT hr =
                CreateOutputPin(tag.type, audio ? WIDE("Audio") : WIDE("Video"), types);
            if (FAILED(hr)) {
                return hr;
            }
            ++pinsCreated;
            if (late.Active()) {
                VT_TRACE("%s found late, at byte %lld (%u ms); pin offered",
                         audio ? "audio" : "video", static_cast<long long>(tagStart),
                         tag.timestamp);
            }
        }
        // The examiners stop at different places inside the body, so the position is set from
        // tagEnd instead of relying on where they left it.
        file->Seek(tagEnd);
        if (SkipNextFileHeader()) {
            inNextFile = true;
            // The first PreviousTagSize after a file header is 0. Without this reset every joined
            // file would look as if its sizes were wrong.
            expectedPreviousTagSize = 0;
        }
        more = ReadTag(tag, false);
    }

    firstAudioMs = audioBegins.value_or(0);
    firstVideoMs = videoBegins.value_or(0);
    TraceUnofferedStreams(examined, audioWanted && !thumbnailMode, videoWanted, count);
    // These steps run in order: FindStreamBegins takes the origin that FindTimeOrigin returns, and
    // the stops below copy the duration only once this work is done.
    FindStreamBegins(FindTimeOrigin());
    LearnIndexTimes();
    FinishTimeLine();
    if (durationFromMetadata) {
        LearnMetadataDuration();
    }
    segmentStop = duration.Load();
    newStop = duration.Load();
    if (pinsCreated == 0) {
        VT_TRACE("no audio or video stream found in the first %d tags; refused", count);
        return E_FAIL;
    }
    return S_OK;
}

// A tag too short for its header leaves the stream wanted. The size passed on still counts the
// header that has just been read.
StreamVerdict CFLVSplitter::ExamineAudioTag(const FlvTag& tag, std::vector<CMediaType>& types) {
    FlvAudioTagHeader header{};
    if (!ReadTag(header)) {
        return StreamVerdict::kWantedAgain;
    }
    return BuildAudioMediaTypes(*file, header, tag.dataSize, audioDataRate, types);
}

// Only key frames are examined, and others leave the stream wanted. The builders work on a local
// copy of the metadata values, and nothing they change in it returns to the members.
StreamVerdict CFLVSplitter::ExamineVideoTag(const FlvTag& tag, CMediaType& type) {
    FlvVideoTagHeader header{};
    if (!ReadTag(header) || header.frameType != kFlvFrameKey) {
        return StreamVerdict::kWantedAgain;
    }
    FilterMetadataValues metadata{frameRate, audioDataRate, videoDataRate, height, width};
    // The parameter sets are moved out here and moved back after the switch. A return added in
    // between would leave the member empty, which is why each case only sets the verdict and
    // breaks.
    NalStreamConfig config{nalLengthSize, std::move(parameterSets)};
    StreamVerdict verdict = StreamVerdict::kWantedAgain;
    switch (header.codecId) {
    case kFlvCodecSorensonH263:
        verdict = BuildH263MediaType(*file, type);
        break;
    case kFlvCodecVp6:
    case kFlvCodecVp6Alpha:
        verdict = BuildVp6MediaType(*file, header.codecId, type);
        break;
    case kFlvCodecAvc:
        verdict = BuildAvcMediaType(*file, tag.dataSize, metadata, avcAnnexB, config, type);
        break;
    case kFlvCodecHevc12:
    case kFlvCodecHevc13:
        verdict = ExamineHevcHeader(tag, header.codecId, metadata, config, type);
        break;
    default:
        // JPEG, screen video and the unknown codes: the next key frame is examined.
        VT_TRACE("video key frame at byte %lld (%u ms): codec id %u is not supported",
                 static_cast<long long>(file->GetPos() - 1 - kFlvTagHeaderSize), tag.timestamp,
                 unsigned{header.codecId});
        break;
    }
    nalLengthSize = config.nalLengthSize;
    parameterSets = std::move(config.parameterSets);
    return verdict;
}

// Codec id 12 turns Annex B off unless id 13 has been seen. The probe result goes into the setup
// and comes back out, so what one key frame showed is still known when the next is examined. Found
// start codes override both the id and the host.
StreamVerdict CFLVSplitter::ExamineHevcHeader(const FlvTag& tag, std::uint8_t codecId,
                                              const FilterMetadataValues& metadata,
                                              NalStreamConfig& config, CMediaType& type) {
    if (codecId == kFlvCodecHevc13) {
        hevcId13Seen = 1;
    }
    hevcSeen = 1;
    if (!hevcId13Seen) {
        hevcAnnexB = 0;
    }
    HevcStreamSetup setup;
    setup.annexB = hevcAnnexB;
    setup.probe = [this](LONGLONG lengthSize) { return DetectHevcStartCodes(lengthSize); };
    setup.probeResult = hevcProbeResult; // discovery starts it at kLengthPrefixed
    const StreamVerdict verdict =
        BuildHevcMediaType(*file, tag.dataSize, codecId, metadata, setup, config, type);
    hevcProbeResult = setup.probeResult;
    if (hevcProbeResult == HevcProbeResult::kStartCodes) {
        hevcAnnexB = 1; // the payloads are start-code streams, whatever the host set
    }
    return verdict;
}

// The values start from the current members and are written back even when ReadMetadata fails, as
// are the merged hints. Only the duration and the file size need a successful read.
void CFLVSplitter::ExamineScriptTag(const FlvTag& tag, FlvMetadata& hints) {
    FlvMetadata record;
    FilterMetadataValues values{frameRate, audioDataRate, videoDataRate, height, width};
    const LONGLONG end = file->GetPos() + tag.dataSize;
    const bool read = ReadMetadata(*file, end, record, values, keyframeIndex);
    frameRate = values.frameRate;
    audioDataRate = values.audioDataRate;
    videoDataRate = values.videoDataRate;
    height = values.height;
    width = values.width;
    MergeHints(record, hints);
    enhancedTrackInfo = hints.trackInfo;
    // A duration that is not a positive time is no duration.
    if (read && record.metaDuration > 0.0) {
        duration = MetadataDuration(record.metaDuration);
        durationFromMetadata = true;
    }
    if (read && record.metaFileSize > 0.0) {
        metadataFileSize = static_cast<LONGLONG>(record.metaFileSize);
    }
}

// The constructor reports failure through hr, and the unique_ptr then destroys the pin on return.
// On success ownership passes to AttachOutputPin. The pin is given the filter's own critical
// section as its lock.
HRESULT CFLVSplitter::CreateOutputPin(DWORD trackNumber, LPCWSTR name,
                                      const std::vector<CMediaType>& types) {
    HRESULT hr = S_OK;
    auto pin = std::make_unique<CBaseSplitterOutputPin>(types, name, this,
                                                        static_cast<CCritSec*>(this), &hr, 0);
    if (FAILED(hr)) {
        return hr;
    }
    return AttachOutputPin(trackNumber, std::move(pin));
}

// Raises the duration to the latest tag time found near the end of the file and never lowers it,
// so a longer metadata duration survives. A file shorter than the 256 KiB window is scanned from
// its data offset. If no tag can be synchronized to, the duration stays as it was.
void CFLVSplitter::ScanTailForDuration() {
    LONGLONG pos = std::max<LONGLONG>(dataOffset, file->GetLength() - kTailScanBytes);
    VT_TRACE("%s; the span of the tag times after byte %lld",
             durationFromMetadata ? "checking the metadata duration"
                                  : "no duration in the metadata",
             static_cast<long long>(pos));
    if (!SyncToTag(pos)) {
        return;
    }
    // A decoder configuration or an end of sequence counts with its stream's next media:
    // just before a repaired jump it still has the old offset.
    std::map<std::uint8_t, std::pair<LONGLONG, REFERENCE_TIME>> waiting;
    // Every pass moves past one whole record or a concatenated header.
    for (FlvTag tag{};;) {
        static_cast<void>(SkipNextFileHeader());
        const LONGLONG record = file->GetPos();
        // A last tag whose body is cut off ends the scan and does not count.
        if (!ReadTag(tag, false) || file->GetRemaining() < tag.dataSize) {
            break;
        }
        const LONGLONG next = file->GetPos() + tag.dataSize;
        // The span from the origin: a tag before it stretches nothing.
        const LONGLONG sinceOrigin = RepairedMs(tag, record) - LONGLONG{firstTimestamp};
        // With an origin of 500 ms, a tag repaired to 2500 ms gives 2000 ms, or 20000000 units,
        // and one repaired to 400 ms gives 0.
        const REFERENCE_TIME time = std::max<LONGLONG>(sinceOrigin, 0) * kReferenceTimePerMs;
        const LONGLONG body = file->GetPos();
        const bool media = CarriesMedia(tag, VideoFrames::kAnyFrame);
        // Going back to the body makes the sub-header reads below start at its first byte,
        // wherever CarriesMedia stopped.
        file->Seek(body);
        FlvAudioTagHeader audio{};
        FlvVideoTagHeader video{};
        if ((tag.type == kFlvTagAudio && ReadTag(audio)) ||
            (tag.type == kFlvTagVideo && ReadTag(video))) {
            const auto before = waiting.find(tag.type);
            if (media && before != waiting.end()) {
                // The waiting time counts only if its record and this media tag share the same
                // repair. Otherwise it belongs to the time line before the jump and is dropped.
                // The entry is erased either way.
                if (SameRepair(tag, before->second.first, record)) {
                    duration = std::max(duration.Load(), before->second.second);
                }
                waiting.erase(before);
            }
            if (media) {
                duration = std::max(duration.Load(), time);
            } else if (before == waiting.end() || before->second.second < time) {
                waiting[tag.type] = {record, time};
            }
        }
        file->Seek(next);
    }
    // No media followed these, so no jump can be shown after them. A file that closes with an end
    // of sequence at 60040 ms gets at least that duration.
    for (const auto& [type, last] : waiting) {
        duration = std::max(duration.Load(), last.second);
    }
}
