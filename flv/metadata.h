// The onMetaData reader: the few stream values discovery and the media types use, and the
// keyframe index that seeking jumps through.
#pragma once

#include "amf/amf_value.h"
#include "flv/index_table.h"
#include "flv/track_info_map.h"
#include "reader/base_splitter_file.h"

#include <memory>

using CKeyframeIndex = CIndexTable<LONGLONG, ULONGLONG>;

// What the script data says of a stream being in the file.
enum class StreamHint : std::uint8_t {
    kUnknown,   // nothing said
    kAnnounced, // a codec id, or has<Stream> true
    kDenied,    // has<Stream> false
};

// What the script data said; 0.0 means not found (yet). Values are as stored in the file.
struct FlvMetadata {
    StreamHint audioHint = StreamHint::kUnknown;
    StreamHint videoHint = StreamHint::kUnknown;
    double metaWidth = 0.0;
    double metaHeight = 0.0;
    double metaDuration = 0.0; // seconds
    double metaFrameRate = 0.0;
    double metaVideoDataRate = 0.0;
    double metaAudioDataRate = 0.0;
    double metaTotalDataRate = 0.0;
    double metaFileSize = 0.0;       // bytes
    EnhancedTrackInfoMaps trackInfo; // the enhanced tracks other than track 0
};

// The filter's copies of the metadata values, with the filter's defaults.
struct FilterMetadataValues {
    double frameRate = 1.0;
    double audioDataRate = 1.0;
    double videoDataRate = 1.0;
    double height = 0.0;
    double width = 0.0;
};

constexpr std::int32_t kKeyframeIndexInitialCapacity = 1024;

// Reads one script tag's name and value at the reader's position, reading nothing at or past
// `end` (the end of the tag's data). False only when no byte is available there; otherwise
// true whatever the data held.
[[nodiscard]] bool ReadMetadata(CBaseSplitterFile& file, LONGLONG end, FlvMetadata& record,
                                FilterMetadataValues& filter,
                                std::unique_ptr<CKeyframeIndex>& keyframeIndex);

// Empties the index and fills it from the "keyframes" property whose key node is given.
void ReadKeyframes(const AmfNode* keyNode, std::unique_ptr<CKeyframeIndex>& keyframeIndex);

// True, with the number in `out`, when the key is a string beginning with `name` and the
// property's value is a number.
[[nodiscard]] bool GetNumberProperty(const AmfNode* keyNode, const char* name, double& out);
