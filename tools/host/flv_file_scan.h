// The host's own look at an FLV file before it builds a graph: that the file exists, can be
// read and is FLV; where it is cut short, if it is (a walk of every tag is made only for a
// file that does not end on a whole tag); and, for `info`, the onMetaData values and the
// keyframe index that the filter exposes through no interface.
//
// The scan uses the splitter's own FLV tag reader and onMetaData reader (flv/, amf/) over
// the platform's file reader, so the values and the index size are exactly those the filter
// builds at connection: the same script tags (those among the tags discovery examines), read
// the same way.
#pragma once

#include "amf/amf_value.h"
#include "flv/color_info.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

struct FlvFileScan {
    std::int64_t fileSize = 0;
    // The value of the first onMetaData script tag (an ECMA array or object); null without.
    AmfValuePtr metadata;
    // Entries of the keyframe index as the filter's metadata reader builds it.
    std::int32_t keyframeIndexEntries = 0;
    // Enhanced video by track id: the colorInfo in force at the track's first coded frames,
    // among the tags discovery examines; absent without one, or after a reset. (A colorInfo
    // after the SequenceStart may come after the pin's type was built: the splitter then
    // changes the type with the first frame.)
    std::map<std::uint8_t, ColorInfo> videoColor;
    // Where the tag record begins that the file ends inside, for a file cut short: the whole
    // tags before it are played, as the splitter plays them. A file that lacks no more than
    // its last PreviousTagSize is whole, as FFmpeg reads it: every tag is there.
    std::optional<std::int64_t> incompleteTagAt;
};

// How much the scan reads beyond its checks: `info` shows the metadata values, the keyframe
// index and the colours; the commands that play the file need only the checks and the cut.
enum class FlvScanDetail { kChecks, kDescription };

// False, with the reason, unless `path` names an existing regular file.
[[nodiscard]] bool CheckInputFileKind(const std::filesystem::path& path, std::string& reason);

// False, with the reason for the one-line message, when the file is missing, a directory,
// unreadable, not FLV, cut inside its FLV header, or cut before its first whole audio or
// video tag (nothing to play). With kChecks, `metadata`, `keyframeIndexEntries` and
// `videoColor` are left empty.
[[nodiscard]] bool ScanFlvFile(const std::filesystem::path& path, FlvScanDetail detail,
                               FlvFileScan& scan, std::string& reason);
