// The sub-layer ordering information shared by the VPS and the SPS (ITU-T H.265 7.3.2.1,
// 7.3.2.2.1), read only to advance the bit position.
#pragma once

#include "hevc/bit_ring.h"

#include <cstdint>

// Reads the present flag and the ue(v) triples (max_dec_pic_buffering_minus1,
// max_num_reorder_pics, max_latency_increase_plus1): one per sub-layer when the flag is set,
// else one. `maxSubLayersMinus1` must already be checked against its bound (at most 6).
void SkipSubLayerOrderingInfo(CBitRing& reader, std::uint32_t maxSubLayersMinus1);
