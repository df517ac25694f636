// st_ref_pic_set(stRpsIdx) of ITU-T H.265 7.3.7, with the derivation of its delta picture order
// counts (7.4.8) that a later set predicted from it needs in order to be read.
#pragma once

#include "hevc/bit_ring.h"
#include "hevc/syntax_limits.h"

#include <array>
#include <cstdint>
#include <span>

// One candidate short-term reference picture set, as derived (7-61, 7-62, 7-63).
struct StRefPicSet {
    std::uint32_t numNegativePics = 0;
    std::uint32_t numPositivePics = 0;
    std::array<std::int32_t, hevc_limits::kMaxDeltaPocsPerDirection> deltaPocS0{};
    std::array<std::int32_t, hevc_limits::kMaxDeltaPocsPerDirection> deltaPocS1{};

    std::uint32_t NumDeltaPocs() const { return numNegativePics + numPositivePics; }
};

// Reads set `stRpsIdx` into sets[stRpsIdx]; sets[0 .. stRpsIdx) hold the sets read before it.
// `numShortTermRefPicSets` is the SPS count: a `stRpsIdx` equal to it is the set of a slice
// header, which names the set it predicts from (delta_idx_minus1); a set of the SPS predicts
// from the one before it.
// Returns false, with the rest of the set unread, when a value breaks the bounds of 7.4.8 or
// `stRpsIdx` is past `numShortTermRefPicSets` or outside `sets`.
[[nodiscard]] bool ReadStRefPicSet(CBitRing& reader, std::uint32_t stRpsIdx,
                                   std::uint32_t numShortTermRefPicSets,
                                   std::span<StRefPicSet> sets);
