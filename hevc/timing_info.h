// The timing information that the VPS (7.3.2.1) and the SPS VUI (E.2.1) of ITU-T H.265 share:
// num_units_in_tick and time_scale.
#pragma once

#include "hevc/bit_ring.h"
#include "hevc/sequence_info.h"

// Reads the two u(32) values and stores their picture rate, one picture per clock tick
// (E.3.1); a zero in either, which H.265 forbids, stores nothing. False in that case too, so
// that the caller reads nothing that depends on them.
[[nodiscard]] bool ReadTimingRate(CBitRing& reader, HevcSequenceInfo& info);
