// The enhanced FLV corpus: streams Debian's FFmpeg encodes, read packet by packet from the
// container FFmpeg writes them in, and wrapped by the project's enhanced FLV writer the ways
// encoders and servers write them: plain messages, one message per track (as OBS writes its
// tracks), several tracks in one message, legacy tags beside and before enhanced ones.
#pragma once

#include "flv/flv_format.h"
#include "tests/conformance/packet_comparison.h"
#include "tests/support/amf_writer.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

enum class TrackForm {
    kLegacy,     // legacy tags: AVC under CodecID 7, AAC under sound format 10
    kPlain,      // enhanced messages without the multitrack framing
    kOneTrack,   // one OneTrack message per packet
    kManyTracks, // one ManyTracks message per time for all such tracks of the kind
};

// A stretch of a track made from one encoded stream.
struct TrackSegment {
    std::string source;              // the encoded file's name; its extension names the container
    std::vector<std::string> recipe; // FFmpeg's arguments up to that file
    std::uint32_t fourcc = 0;        // the enhanced FourCC; unused for kLegacy
    TrackForm form = TrackForm::kPlain;
    std::uint32_t startMs = 0; // where its first decoding time is put
};

struct TrackRecipe {
    FlvTagType kind = kFlvTagVideo;
    std::uint8_t trackId = 0;
    std::string pin; // the output pin it must play on
    std::vector<TrackSegment> segments;
};

struct EnhancedCorpusEntry {
    std::string name;
    std::vector<TrackRecipe> tracks;
    std::vector<flvtest::amf::Property> metadata{}; // onMetaData; none: no script tag
};

const std::vector<EnhancedCorpusEntry>& EnhancedCorpus();
std::vector<std::string> EnhancedCorpusNames();
const EnhancedCorpusEntry& EnhancedCorpusFile(std::string_view name);
