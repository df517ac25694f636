// The onMetaData track info maps (videoTrackIdInfoMap, audioTrackIdInfoMap): what they say
// of each non-default enhanced track. The maps are untrusted: keys that are not track ids
// 1-255 are passed over, and the label is cut to a pin name's length.
#pragma once

#include "amf/amf_value.h"

#include <cstdint>
#include <map>
#include <string>

struct EnhancedTrackInfo {
    // The track's name and its language, "name, language" when both are given; printable
    // UTF-8, at most kTrackLabelMaxBytes bytes, cut at a character boundary.
    std::string label;
    double width = 0.0; // 0.0 when not given
    double height = 0.0;
};

struct EnhancedTrackInfoMaps {
    std::map<std::uint8_t, EnhancedTrackInfo> audio;
    std::map<std::uint8_t, EnhancedTrackInfo> video;
    bool Empty() const { return audio.empty() && video.empty(); }
};

constexpr std::size_t kTrackLabelMaxBytes = 64;

// Reads the map whose key node is `keyNode` when its name is one of the two, in place of
// what an earlier one of that name said; any other property is left alone.
void ReadTrackInfoMap(const AmfNode* keyNode, EnhancedTrackInfoMaps& into);
