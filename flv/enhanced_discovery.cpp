// Discovery of enhanced FLV tracks: the track items of each message, and one output pin per
// (kind, track id) once its media type is complete.
#include "flv/color_control_flags.h"
#include "flv/enhanced_audio_media_type.h"
#include "flv/enhanced_flv_format.h"
#include "flv/enhanced_video_media_type.h"
#include "flv/flv_splitter.h"
#include "trace/trace.h"

#include <algorithm>

// A tag without body bytes, or of a type other than audio and video, is answered before the file
// is touched. One byte is enough for the rest, since IsEnhancedBody looks at the first byte only.
// If WaitForData does not deliver it, the tag counts as not enhanced.
bool CFLVSplitter::IsEnhancedTag(const FlvTag& tag) {
    if ((tag.type != kFlvTagAudio && tag.type != kFlvTagVideo) || tag.dataSize == 0 ||
        !WaitForData(1, "CFLVSplitter::IsEnhancedTag")) {
        return false;
    }
    const std::uint8_t first = static_cast<std::uint8_t>(file->BitRead(8, true));
    return IsEnhancedBody(std::span(&first, 1), EnhancedKind(tag.type));
}

// An answer already held in `start` spares the read; otherwise the first body byte decides, so the
// file must then stand at the start of the body.
bool CFLVSplitter::IsEnhancedTag(const FlvTag& tag, const FlvBodyStart& start) {
    return start.known ? start.enhanced : IsEnhancedTag(tag);
}

std::vector<std::uint8_t> CFLVSplitter::ReadTagBody(const FlvTag& tag) {
    // The clamp to zero keeps a position past the available length from turning into a huge
    // unsigned size. A tag that claims 1000 bytes with 600 available gives a body of 600, and the
    // walk measures its fields against that. Reading moves the file on, which is why
    // IsEnhancedKeyframe seeks back afterwards.
    const LONGLONG available = std::max<LONGLONG>(AvailableLength() - file->GetPos(), 0);
    const auto size = static_cast<std::size_t>(std::min<LONGLONG>(tag.dataSize, available));
    std::vector<std::uint8_t> body(size);
    // Bytes a failing read leaves out stay zero; the walk checks every field against the size.
    static_cast<void>(file->ByteRead(body.data(), static_cast<LONGLONG>(size)));
    return body;
}

EnhancedTrackInfo CFLVSplitter::TrackInfo(FlvTagType kind, std::uint8_t trackId) const {
    const auto& map = kind == kFlvTagAudio ? enhancedTrackInfo.audio : enhancedTrackInfo.video;
    const auto it = map.find(trackId);
    return it == map.end() ? EnhancedTrackInfo{} : it->second;
}

// Below kFlvDiscoveryTagLimit, one enhanced tag or one track in the metadata is enough to go on,
// because further tracks may still show up. From the limit on, only what Wanted reports counts,
// and in thumbnail mode only for video.
bool CFLVSplitter::EnhancedTracksWanted(std::uint32_t tagsRead) const {
    if (tagsRead < kFlvDiscoveryTagLimit) {
        return enhancedTagsSeen || !enhancedTrackInfo.Empty();
    }
    return (!thumbnailMode && enhancedTracks.Wanted(kFlvTagAudio, enhancedTrackInfo.audio)) ||
           enhancedTracks.Wanted(kFlvTagVideo, enhancedTrackInfo.video);
}

HRESULT CFLVSplitter::ExamineEnhancedTag(const FlvTag& tag, int& pinsCreated) {
    const FlvTagType kind = EnhancedKind(tag.type);
    const std::vector<std::uint8_t> body = ReadTagBody(tag);
    EnhancedTagWalk walk(body, kind);
    for (EnhancedTrackItem item; walk.Next(item);) {
        EnhancedTrack* track = enhancedTracks.Note(kind, item, walk.Header().frameType);
        if (!track) {
            TracePassedOverItem(kind, item, tag.timestamp);
            continue;
        }
        // kWantedAgain sets neither flag, so a later item of the track tries again with what the
        // track holds by then. An offer or a refusal is final for discovery.
        if (!track->offered && !track->refused) {
            const HRESULT hr = OfferEnhancedTrack(kind, item.trackId, *track, pinsCreated);
            if (FAILED(hr)) {
                return hr;
            }
        }
    }
    TraceEnhancedWalkEnd(kind, walk, tag.timestamp);
    return S_OK;
}

HRESULT CFLVSplitter::OfferEnhancedTrack(FlvTagType kind, std::uint8_t trackId,
                                         EnhancedTrack& track, int& pinsCreated) {
    const DWORD pinId = EnhancedPinId(kind, trackId);
    if (FindOutputPin(pinId)) {
        // A legacy stream of the kind holds the pin: the track continues it, and its
        // SequenceStart changes the format mid-stream.
        track.offered = true;
        return S_OK;
    }
    std::vector<CMediaType> types;
    NalStreamConfig config;
    const StreamVerdict verdict = BuildEnhancedType(kind, trackId, track, config, types);
    if (verdict == StreamVerdict::kOutOfMemory) {
        return E_OUTOFMEMORY;
    }
    if (verdict == StreamVerdict::kNotWanted) {
        VT_TRACE("enhanced %s track %u: FourCC %08X gives no media type; no pin",
                 kind == kFlvTagAudio ? "audio" : "video", unsigned{trackId}, track.fourcc);
        track.refused = true;
    }
    if (verdict != StreamVerdict::kOffered) {
        return S_OK;
    }
    const HRESULT hr = CreateOutputPin(
        pinId, EnhancedPinName(kind, trackId, TrackInfo(kind, trackId).label).c_str(), types);
    if (FAILED(hr)) {
        return hr;
    }
    ++pinsCreated;
    track.offered = true;
    // These members belong to video track 0: IsEnhancedKeyframe applies nalLengthSize only when
    // that track is the main one, so another video track must not overwrite them.
    if (kind == kFlvTagVideo && trackId == 0) {
        nalLengthSize = config.nalLengthSize;
        parameterSets = std::move(config.parameterSets);
    }
    // The payloads served the type; the demux loop reads its own.
    track.sequenceStart = {};
    track.keyFrame = {};
    track.firstFrame = {};
    return S_OK;
}

// Serves the first offer as well as mid-stream changes. ChangeEnhancedType zeroes the `width` and
// `height` members around its call, so they have to be read here, at call time. The caller may use
// `types` only after kOffered, since the video branch sizes it to one entry whatever the verdict;
// the audio branch leaves `config` as it was.
StreamVerdict CFLVSplitter::BuildEnhancedType(FlvTagType kind, std::uint8_t trackId,
                                              const EnhancedTrack& track, NalStreamConfig& config,
                                              std::vector<CMediaType>& types) {
    if (kind == kFlvTagAudio) {
        const EnhancedAudioInput input{track.fourcc, track.sequenceStart, track.firstFrame,
                                       track.layout, audioDataRate};
        return BuildEnhancedAudioType(input, types);
    }
    // Track 0 is the stream the metadata and the start-code settings describe; the others
    // take their sizes from their own records and keep their NAL units length-prefixed.
    const bool main = trackId == 0;
    const EnhancedTrackInfo info = TrackInfo(kind, trackId);
    EnhancedVideoInput input;
    input.fourcc = track.fourcc;
    input.sequenceStart = track.sequenceStart;
    input.keyFrame = track.keyFrame;
    // The values go in by position, height before width.
    input.metadata = {frameRate, audioDataRate, videoDataRate, main ? height : info.height,
                      main ? width : info.width};
    input.avcAnnexB = main ? avcAnnexB.Load() : 0;
    HevcStreamSetup setup;
    setup.annexB = main ? hevcAnnexB.Load() : 0;
    // The input keeps only a pointer, so `setup` must live until BuildEnhancedVideoType has
    // returned.
    input.hevcSetup = &setup;
    types.resize(1);
    const StreamVerdict verdict = BuildEnhancedVideoType(input, config, types.front());
    if (verdict == StreamVerdict::kOffered && track.color) {
        ApplyColorInfo(types.front(), *track.color);
    }
    return verdict;
}
