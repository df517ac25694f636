// Sequence parameter set (ITU-T H.265 7.3.2.2), read as far as the timing information of its
// VUI.
#pragma once

#include "hevc/sequence_info.h"

#include <cstdint>

// `payload` is the RBSP after the two NAL unit header bytes. Stores the coded picture size,
// the conformance window, the minimum coding block size and what the VUI gives (ReadVui). Reads
// nothing when `payload` or `info` is null or `length` is not positive; stops early, keeping what
// was stored, at a value outside the bounds of H.265.
void ParseHevcSps(const std::uint8_t* payload, std::int32_t length, HevcSequenceInfo* info);
