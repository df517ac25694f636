// The enhanced FLV tracks of one file: what each (kind, track id) has shown during
// discovery, until its media type can be built, and the pin it plays on. Memory is bounded
// by the bytes of the tags read: a track keeps one payload of each kind it needs and lets
// them go once its type is offered.
#pragma once

#include "flv/color_info.h"
#include "flv/enhanced_tag.h"
#include "flv/enhanced_track_codecs.h"
#include "flv/multichannel_config.h"
#include "flv/track_info_map.h"
#include "platform/sdk/wintypes.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The pin id of a track: track 0 plays on the legacy pin of its kind (so a legacy stream
// continued in enhanced tags stays on one pin); other tracks get ids no tag type can take.
DWORD EnhancedPinId(FlvTagType kind, std::uint8_t trackId);
// The tag type whose stream a pin id carries (audio or video for every pin the filter makes).
// Inline: the demux loop asks at every tag.
constexpr DWORD PinKind(DWORD pinId) {
    return pinId > 0xFF ? pinId >> 8 : pinId;
}
// "Video" / "Audio" for track 0, else the kind and the track's 1-based position ("Audio 2"),
// with `label` (UTF-8: a name or language from the metadata) in brackets when there is one.
std::basic_string<WCHAR> EnhancedPinName(FlvTagType kind, std::uint8_t trackId,
                                         const std::string& label);

// The kind of an audio or video tag type.
FlvTagType EnhancedKind(std::uint8_t tagType);
// Trace lines for an item passed over, and for a walk that stopped on an error.
void TracePassedOverItem(FlvTagType kind, const EnhancedTrackItem& item, std::uint32_t tagMs);
void TraceEnhancedWalkEnd(FlvTagType kind, const EnhancedTagWalk& walk, std::uint32_t tagMs);

struct EnhancedTrack {
    std::uint32_t fourcc = 0;
    std::vector<std::uint8_t> sequenceStart; // the last SequenceStart
    std::vector<std::uint8_t> keyFrame;      // video: the first key frame's coded data
    std::vector<std::uint8_t> firstFrame;    // audio: the first coded frames
    std::optional<ChannelLayout> layout;     // audio: the last MultichannelConfig
    std::optional<ColorInfo> color;          // video: the last colorInfo
    // vp08/vp09 in the demux loop: where a SequenceStart (held in `sequenceStart`) waits for
    // the next key frame to change the type; -1 when none waits.
    LONGLONG changeAt = -1;
    bool offered = false; // its pin exists
    bool refused = false; // its FourCC gives no media type
};

// A video Metadata packet: a colorInfo replaces the track's colour (an empty one resets it);
// any other metadata leaves it.
void NoteColorInfo(EnhancedTrack& track, std::span<const std::uint8_t> metadata);

class EnhancedTracks {
public:
    // Records what `item` of a discovery message shows; null for an item passed over (a
    // problem entry, or a FourCC its track did not start with).
    EnhancedTrack* Note(FlvTagType kind, const EnhancedTrackItem& item, std::uint8_t frameType);
    // The track, or null before it showed a valid item.
    EnhancedTrack* Find(FlvTagType kind, std::uint8_t trackId);
    // Whether the item's FourCC is its track's codec (the first one it showed).
    bool Accept(FlvTagType kind, const EnhancedTrackItem& item);
    // Tracks in (kind, id) order.
    std::map<std::pair<FlvTagType, std::uint8_t>, EnhancedTrack>& All() { return tracks; }
    bool AnyOffered(FlvTagType kind) const;
    // Whether discovery still looks for a track of the kind: one that showed items but has
    // no type yet, or one `announced` (by a track info map) that has shown nothing.
    bool Wanted(FlvTagType kind, const std::map<std::uint8_t, EnhancedTrackInfo>& announced) const;
    // The lowest video track id that has a pin: its keyframes are the seek points.
    std::optional<std::uint8_t> MainVideoTrack() const;
    void Clear();

private:
    EnhancedTrackCodecs codecs;
    std::map<std::pair<FlvTagType, std::uint8_t>, EnhancedTrack> tracks;
};
