/*
 * Advances the reader past one flag and one or seven at most groups of three Exp-Golomb values,
 * keeping none.
 */
#include "hevc/sub_layer_ordering_info.h"

#include "hevc/syntax_limits.h"

#include <algorithm>

void SkipSubLayerOrderingInfo(CBitRing& reader, std::uint32_t maxSubLayersMinus1) {
    const bool perSubLayer = reader.ReadBits(1) != 0;
    // Caps the loop at seven rounds, whatever the caller passes.
    const std::uint32_t last = std::min(maxSubLayersMinus1, hevc_limits::kMaxSubLayersMinus1);
    const std::uint32_t triples = perSubLayer ? last + 1 : 1;
    for (std::uint32_t i = 0; i < triples; ++i) {
        reader.ReadUe(); // max_dec_pic_buffering_minus1
        reader.ReadUe(); // max_num_reorder_pics
        reader.ReadUe(); // max_latency_increase_plus1
    }
}
