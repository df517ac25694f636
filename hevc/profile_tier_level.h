// profile_tier_level(1, maxSubLayersMinus1) of ITU-T H.265 7.3.3, read only to advance the
// bit position.
#pragma once

#include "hevc/bit_ring.h"

#include <cstdint>

// Reads nothing and returns false when `maxSubLayersMinus1` exceeds 6 (7.4.3.1, 7.4.3.2.1);
// the caller then stops its parse.
[[nodiscard]] bool ReadProfileTierLevel(CBitRing& reader, std::uint32_t maxSubLayersMinus1);
