#include "hevc/st_ref_pic_set.h"

namespace {

using hevc_limits::kMaxDeltaPocMinus1;
using hevc_limits::kMaxDeltaPocsPerDirection;

using DeltaPocSide = std::array<std::int32_t, kMaxDeltaPocsPerDirection>;

// Appends one delta POC to a side of a set; false when that side is already full.
bool Append(DeltaPocSide& side, std::uint32_t& count, std::int32_t deltaPoc) {
    if (count == kMaxDeltaPocsPerDirection) {
        return false;
    }
    side[count++] = deltaPoc;
    return true;
}

// Reads `count` delta_poc_sX_minus1 / used_by_curr_pic_sX_flag pairs of one side; `direction`
// is -1 for S0 (earlier pictures) and +1 for S1 (later ones). The bounds on `count` and on each
// step keep the running sum within +-2^19.
bool ReadExplicitSide(CBitRing& reader, std::uint32_t count, std::int32_t direction,
                      DeltaPocSide& side) {
    std::int32_t deltaPoc = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t stepMinus1 = reader.ReadUe();
        if (stepMinus1 > kMaxDeltaPocMinus1) {
            return false;
        }
        reader.ReadBits(1); // used_by_curr_pic_sX_flag
        deltaPoc += direction * (static_cast<std::int32_t>(stepMinus1) + 1);
        side[i] = deltaPoc;
    }
    return true;
}

// Explicit coding: num_negative_pics and num_positive_pics, then the steps of each side.
[[nodiscard]] bool ReadExplicitSet(CBitRing& reader, StRefPicSet& set) {
    set = StRefPicSet{};
    set.numNegativePics = reader.ReadUe();
    if (set.numNegativePics > kMaxDeltaPocsPerDirection) {
        return false;
    }
    set.numPositivePics = reader.ReadUe();
    if (set.numPositivePics > kMaxDeltaPocsPerDirection) {
        return false;
    }
    return ReadExplicitSide(reader, set.numNegativePics, -1, set.deltaPocS0) &&
           ReadExplicitSide(reader, set.numPositivePics, +1, set.deltaPocS1);
}

// Derives the set predicted from `ref` shifted by `deltaRps`, keeping the entries whose
// use_delta_flag is set (7-61, 7-62). Entry j of `useDelta` is for the j-th delta POC of `ref`
// (negative side first); the last is for the reference picture itself. Each side lists the
// pictures closest to the current one first. A prediction moves the values by at most 2^15, so
// even a chain through all 64 sets stays below 2^22 in magnitude.
bool DeriveInterSet(const StRefPicSet& ref, std::int32_t deltaRps, std::span<const bool> useDelta,
                    StRefPicSet& set) {
    set = StRefPicSet{};
    const bool useSelf = useDelta[ref.NumDeltaPocs()];
    const auto useNegative = [&](std::uint32_t j) { return useDelta[j]; };
    const auto usePositive = [&](std::uint32_t j) { return useDelta[ref.numNegativePics + j]; };
    const auto addS0 = [&](std::int32_t dPoc, bool use) {
        return !(dPoc < 0 && use) || Append(set.deltaPocS0, set.numNegativePics, dPoc);
    };
    const auto addS1 = [&](std::int32_t dPoc, bool use) {
        return !(dPoc > 0 && use) || Append(set.deltaPocS1, set.numPositivePics, dPoc);
    };

    for (std::uint32_t j = ref.numPositivePics; j-- > 0;) {
        if (!addS0(ref.deltaPocS1[j] + deltaRps, usePositive(j))) {
            return false;
        }
    }
    if (!addS0(deltaRps, useSelf)) {
        return false;
    }
    for (std::uint32_t j = 0; j < ref.numNegativePics; ++j) {
        if (!addS0(ref.deltaPocS0[j] + deltaRps, useNegative(j))) {
            return false;
        }
    }

    for (std::uint32_t j = ref.numNegativePics; j-- > 0;) {
        if (!addS1(ref.deltaPocS0[j] + deltaRps, useNegative(j))) {
            return false;
        }
    }
    if (!addS1(deltaRps, useSelf)) {
        return false;
    }
    for (std::uint32_t j = 0; j < ref.numPositivePics; ++j) {
        if (!addS1(ref.deltaPocS1[j] + deltaRps, usePositive(j))) {
            return false;
        }
    }
    return true;
}

// Inter RPS prediction: delta_idx_minus1 (slice header only), delta_rps_sign,
// abs_delta_rps_minus1, then a used_by_curr_pic_flag / use_delta_flag pair per entry.
bool ReadPredictedSet(CBitRing& reader, std::uint32_t stRpsIdx, bool inSliceHeader,
                      std::span<StRefPicSet> sets) {
    std::uint32_t deltaIdxMinus1 = 0;
    if (inSliceHeader) {
        deltaIdxMinus1 = reader.ReadUe();
        if (deltaIdxMinus1 >= stRpsIdx) { // 0..stRpsIdx - 1 (7.4.8)
            return false;
        }
    }
    const StRefPicSet& ref = sets[stRpsIdx - (deltaIdxMinus1 + 1)];
    const bool negative = reader.ReadBits(1) != 0; // delta_rps_sign
    const std::uint32_t absDeltaRpsMinus1 = reader.ReadUe();
    if (absDeltaRpsMinus1 > kMaxDeltaPocMinus1) {
        return false;
    }
    const std::int32_t magnitude = static_cast<std::int32_t>(absDeltaRpsMinus1) + 1;
    const std::int32_t deltaRps = negative ? -magnitude : magnitude;

    std::array<bool, 2 * kMaxDeltaPocsPerDirection + 1> useDelta{};
    const std::uint32_t entries = ref.NumDeltaPocs() + 1;
    for (std::uint32_t j = 0; j < entries; ++j) {
        const bool usedByCurrPic = reader.ReadBits(1) != 0;
        useDelta[j] = usedByCurrPic || reader.ReadBits(1) != 0; // use_delta_flag, inferred 1
    }
    return DeriveInterSet(ref, deltaRps, std::span<const bool>(useDelta).first(entries),
                          sets[stRpsIdx]);
}

} // namespace

bool ReadStRefPicSet(CBitRing& reader, std::uint32_t stRpsIdx, std::uint32_t numShortTermRefPicSets,
                     std::span<StRefPicSet> sets) {
    if (stRpsIdx > numShortTermRefPicSets || stRpsIdx >= sets.size()) {
        return false;
    }
    // inter_ref_pic_set_prediction_flag, absent (0) in the first set.
    const bool predicted = stRpsIdx != 0 && reader.ReadBits(1) != 0;
    if (!predicted) {
        return ReadExplicitSet(reader, sets[stRpsIdx]);
    }
    return ReadPredictedSet(reader, stRpsIdx, stRpsIdx == numShortTermRefPicSets, sets);
}
