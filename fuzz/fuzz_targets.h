// The fuzz targets' entry functions. Each takes one input of any bytes and returns 0, like
// LLVMFuzzerTestOneInput: the libFuzzer programs call them, and the regression test replays
// the kept inputs through the same functions. A fault shows as a crash or a sanitizer report.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The whole filter in a graph over an in-memory FLV file: discovery, playback to the end and
// a few seeks. The first kFlvPlanBytes bytes choose the settings and the seeks.
int FuzzFlvGraph(const std::uint8_t* data, std::size_t size);
// The same inputs through discovery, the demux loop and the seeks on the calling thread,
// without a graph or threads, every packet checked as it leaves the routing.
int FuzzFlvDemuxer(const std::uint8_t* data, std::size_t size);
// AMF0 values read one after another from the bytes, each tree walked and released.
int FuzzAmfValue(const std::uint8_t* data, std::size_t size);
// HEVC parameter sets: the start-code run parse, the VPS and SPS parsers on raw payloads,
// emulation prevention removal and the random-access picture test.
int FuzzHevcParameterSets(const std::uint8_t* data, std::size_t size);
// The NAL-unit toolkit: the start-code search against a plain scan, and the length-prefixed
// walk with the length field size and start the first byte chooses.
int FuzzNalUnits(const std::uint8_t* data, std::size_t size);
// The splitter's byte reader under a script of reads, bit reads and seeks, every result
// checked against the file's own bytes.
int FuzzByteReader(const std::uint8_t* data, std::size_t size);
// MPEG audio frame headers read in sequence through the splitter's byte reader.
int FuzzMpegAudioHeader(const std::uint8_t* data, std::size_t size);
// Enhanced FLV tag bodies: the header walk and the media types of its items. Byte 0 chooses
// the tag kind.
int FuzzEnhancedTag(const std::uint8_t* data, std::size_t size);
// The registry file's text: parse, and a parsed tree must survive writing and reading back.
int FuzzRegistryText(const std::uint8_t* data, std::size_t size);
// The INI reads over a file holding the bytes.
int FuzzIni(const std::uint8_t* data, std::size_t size);

// The plan in front of an FLV splitter input (settings, seeks); see flv_plan.h.
inline constexpr std::size_t kFlvPlanBytes = 5;

struct FuzzTarget {
    std::string_view name; // the target's program is fuzz_<name>, its inputs fuzz/*/<name>/
    int (*entry)(const std::uint8_t*, std::size_t);
};

inline constexpr std::array<FuzzTarget, 10> kFuzzTargets = {{
    {"flv_graph", FuzzFlvGraph},
    {"flv_demuxer", FuzzFlvDemuxer},
    {"amf_value", FuzzAmfValue},
    {"hevc_parameter_sets", FuzzHevcParameterSets},
    {"nal_units", FuzzNalUnits},
    {"byte_reader", FuzzByteReader},
    {"mpeg_audio_header", FuzzMpegAudioHeader},
    {"registry_text", FuzzRegistryText},
    {"ini", FuzzIni},
    {"enhanced_tag", FuzzEnhancedTag},
}};
