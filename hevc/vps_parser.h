// Video parameter set (ITU-T H.265 7.3.2.1), read as far as its timing information.
#pragma once

#include "hevc/sequence_info.h"

#include <cstdint>

// `payload` is the RBSP after the two NAL unit header bytes. Stores `pictureRate` from
// vps_time_scale / vps_num_units_in_tick when timing information is present. Reads nothing
// when `payload` or `info` is null or `length` is not positive; stops early, keeping what was
// stored, at a value outside the bounds of H.265.
void ParseHevcVps(const std::uint8_t* payload, std::int32_t length, HevcSequenceInfo* info);
