// Extraction of the HEVC parameter sets from a run of NAL units in start-code form, as stream
// discovery builds it from the decoder configuration record.
#pragma once

#include "hevc/sequence_info.h"

#include <cstdint>

// Results of ParseHevcParameterSets, at the values of the HRESULTs S_OK and E_FAIL so that
// callers can compare them with their own HRESULT constants.
constexpr std::int32_t kHevcOk = 0;
constexpr std::int32_t kHevcFail = static_cast<std::int32_t>(0x80004005U);

// Resets `info` to its defaults, then parses every VPS and SPS met (a later one overwrites what
// an earlier one stored) until an SPS has been parsed and a PPS met. Only the first 256 bytes
// from each start code are looked at. Returns kHevcOk when both were found, else kHevcFail
// with what the parsers stored left in `info`; kHevcFail without touching `info` when `data`
// or `info` is null or `size` is below 4.
[[nodiscard]] std::int32_t ParseHevcParameterSets(const std::uint8_t* data, std::uint32_t size,
                                                  HevcSequenceInfo* info);
