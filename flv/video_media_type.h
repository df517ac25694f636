// The video media types of an FLV video stream, from its first suitable key frame. Each
// builder starts with the reader right after the tag's sub-header byte and fills `type`
// (major type, subtype, format type and block).
#pragma once

#include "flv/hevc_probe_result.h"
#include "flv/metadata.h"
#include "flv/stream_verdict.h"
#include "platform/baseclasses/media_type.h"
#include "reader/base_splitter_file_ex.h"

#include <functional>
#include <vector>

// Sorenson H.263: the picture header's size.
[[nodiscard]] StreamVerdict BuildH263MediaType(CBaseSplitterFileEx& file, CMediaType& type);

// On2 VP6, with (CodecID 5) or without (CodecID 4) alpha.
[[nodiscard]] StreamVerdict BuildVp6MediaType(CBaseSplitterFileEx& file, std::uint8_t codecId,
                                              CMediaType& type);

// What an AVC or HEVC sequence header leaves for the demux loop.
struct NalStreamConfig {
    LONGLONG nalLengthSize = 0;      // 1 to 4 once a sequence header was met
    std::vector<BYTE> parameterSets; // start-code form
};

// AVC: the sequence header tag's AVCDecoderConfigurationRecord (ISO/IEC 14496-15 5.2.4.1).
[[nodiscard]] StreamVerdict BuildAvcMediaType(CBaseSplitterFileEx& file, std::uint32_t dataSize,
                                              const FilterMetadataValues& metadata,
                                              std::int32_t avcAnnexB, NalStreamConfig& config,
                                              CMediaType& type);

// What an HEVC header is built with, and what its start-code probe found.
struct HevcStreamSetup {
    std::int32_t annexB = 0; // hevcAnnexB after discovery's update for this header
    // For CodecID 13, run with the record's NAL length size once the type is otherwise
    // complete (the reader stands after the record and is left there); none in unit tests.
    std::function<HevcProbeResult(LONGLONG nalLengthSize)> probe;
    // Out: the probe's finding; left as it was when no probe ran.
    HevcProbeResult probeResult = HevcProbeResult::kLengthPrefixed;
};

// HEVC under CodecID 12 or 13: the "HEVC" subtype when `setup.annexB` is 1 or the probe
// found start codes, else "HM91" (CodecID 12) or "HVC1" (CodecID 13).
[[nodiscard]] StreamVerdict BuildHevcMediaType(CBaseSplitterFileEx& file, std::uint32_t dataSize,
                                               std::uint8_t codecId,
                                               const FilterMetadataValues& metadata,
                                               HevcStreamSetup& setup, NalStreamConfig& config,
                                               CMediaType& type);
