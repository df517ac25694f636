/*
 * Collects, per kind and track id, the payloads from which a track's media type can be built. Note
 * sends each item through Accept, which ties the track to its first FourCC, and then files the
 * payload by packet type until the track is marked offered. The offered and refused flags are only
 * read here; AnyOffered, Wanted and MainVideoTrack answer from them by walking the map.
 */
#include "flv/enhanced_tracks.h"

#include "flv/enhanced_flv_format.h"
#include "platform/win32/utf_convert.h"
#include "trace/trace.h"

namespace {

// Copies the bytes, because a payload is only a view of the tag body.
void Keep(std::vector<std::uint8_t>& into, std::span<const std::uint8_t> payload) {
    into.assign(payload.begin(), payload.end());
}

const char* KindName(FlvTagType kind) {
    return kind == kFlvTagAudio ? "audio" : "video";
}

} // namespace

void NoteColorInfo(EnhancedTrack& track, std::span<const std::uint8_t> metadata) {
    if (std::optional<ColorInfo> color = ReadColorInfo(metadata)) {
        track.color = std::move(color);
    }
}

// Everything but audio comes out as video, so a script tag has to be sorted out before the call.
FlvTagType EnhancedKind(std::uint8_t tagType) {
    return tagType == kFlvTagAudio ? kFlvTagAudio : kFlvTagVideo;
}

void TracePassedOverItem(FlvTagType kind, const EnhancedTrackItem& item, std::uint32_t tagMs) {
    VT_TRACE("enhanced %s track %u (%u ms): %s; item passed over", KindName(kind),
             unsigned{item.trackId}, tagMs,
             item.problem != EnhancedTagError::kNone ? EnhancedTagErrorText(item.problem)
                                                     : "its FourCC is not the track's codec");
}

void TraceEnhancedWalkEnd(FlvTagType kind, const EnhancedTagWalk& walk, std::uint32_t tagMs) {
    if (walk.Error() != EnhancedTagError::kNone) {
        VT_TRACE("enhanced %s tag (%u ms): %s at body byte %zu; the rest is passed over",
                 KindName(kind), tagMs, EnhancedTagErrorText(walk.Error()), walk.ErrorOffset());
    }
}

DWORD EnhancedPinId(FlvTagType kind, std::uint8_t trackId) {
    // Audio track 1 gives 0x801, and PinKind shifts the 8 back out; video track 0 gives plain 9.
    return trackId == 0 ? DWORD{kind} : (DWORD{kind} << 8) | trackId;
}

std::basic_string<WCHAR> EnhancedPinName(FlvTagType kind, std::uint8_t trackId,
                                         const std::string& label) {
    std::string name = kind == kFlvTagVideo ? "Video" : "Audio";
    if (trackId != 0) {
        name += ' ' + std::to_string(unsigned{trackId} + 1);
    }
    if (!label.empty()) {
        name += " (" + label + ')';
    }
    std::u16string wide;
    static_cast<void>(Utf8ToWide(name, wide, UtfErrors::Replace)); // never fails in this mode
    // Copied unit by unit, since char16_t and WCHAR are distinct types.
    return {wide.begin(), wide.end()};
}

bool EnhancedTracks::Accept(FlvTagType kind, const EnhancedTrackItem& item) {
    // The problem test runs first, so that a passed-over entry cannot claim the track's codec slot
    // with its FourCC.
    return item.problem == EnhancedTagError::kNone &&
           codecs.Accept(kind, item.trackId, item.fourcc);
}

EnhancedTrack* EnhancedTracks::Note(FlvTagType kind, const EnhancedTrackItem& item,
                                    std::uint8_t frameType) {
    if (!Accept(kind, item)) {
        return nullptr;
    }
    // Creates the track on its first accepted item. Map nodes do not move, so the returned pointer
    // holds until Clear.
    EnhancedTrack& track = tracks[{kind, item.trackId}];
    track.fourcc = item.fourcc;
    if (track.offered) {
        return &track;
    }
    const bool sequenceStart = kind == kFlvTagVideo ? item.packetType == kVideoSequenceStart
                                                    : item.packetType == kAudioSequenceStart;
    if (sequenceStart) {
        // A later SequenceStart replaces the earlier one, whereas the frames below keep the first.
        Keep(track.sequenceStart, item.payload);
    } else if (kind == kFlvTagAudio && item.packetType == kAudioMultichannelConfig) {
        track.layout = ReadMultichannelConfig(item.payload);
    } else if (kind == kFlvTagVideo && item.packetType == kVideoMetadata) {
        NoteColorInfo(track, item.payload);
    } else if (IsEnhancedCodedFrames(kind, item.packetType) && !item.payload.empty()) {
        // A video frame that is not a key frame is stored nowhere.
        const bool key = kind == kFlvTagVideo && frameType == kFlvFrameKey;
        if (key && track.keyFrame.empty()) {
            Keep(track.keyFrame, item.payload);
        } else if (kind == kFlvTagAudio && track.firstFrame.empty()) {
            Keep(track.firstFrame, item.payload);
        }
    }
    return &track;
}

EnhancedTrack* EnhancedTracks::Find(FlvTagType kind, std::uint8_t trackId) {
    const auto it = tracks.find({kind, trackId});
    return it == tracks.end() ? nullptr : &it->second;
}

bool EnhancedTracks::AnyOffered(FlvTagType kind) const {
    for (const auto& [key, track] : tracks) {
        if (key.first == kind && track.offered) {
            return true;
        }
    }
    return false;
}

bool EnhancedTracks::Wanted(FlvTagType kind,
                            const std::map<std::uint8_t, EnhancedTrackInfo>& announced) const {
    for (const auto& [key, track] : tracks) {
        if (key.first == kind && !track.offered && !track.refused) {
            return true;
        }
    }
    for (const auto& [id, info] : announced) {
        // A refused track is in the map too, so its announcement does not prolong the search.
        if (!tracks.contains({kind, id})) {
            return true;
        }
    }
    return false;
}

std::optional<std::uint8_t> EnhancedTracks::MainVideoTrack() const {
    // The map sorts by kind and then id, so the first match has the lowest id.
    for (const auto& [key, track] : tracks) {
        if (key.first == kFlvTagVideo && track.offered) {
            return key.second;
        }
    }
    return std::nullopt;
}

void EnhancedTracks::Clear() {
    // Both go together: a codec left behind would refuse a track that starts anew under another
    // FourCC.
    codecs.Clear();
    tracks.clear();
}
