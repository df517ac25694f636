/*
 * Walks a video parameter set through one bit reader, because the timing fields have no fixed
 * offset: the length of what precedes them depends on values met on the way. ParseHevcVps drops
 * the leading fields except the sub-layer count, which two of the skipping steps need, then passes
 * the same reader on until ReadTimingInfo fills `info`. The calls follow the order of the syntax,
 * so a field left out or read with a wrong width would shift everything after it.
 */
#include "hevc/vps_parser.h"

#include "hevc/bit_ring.h"
#include "hevc/profile_tier_level.h"
#include "hevc/sub_layer_ordering_info.h"
#include "hevc/syntax_limits.h"
#include "hevc/timing_info.h"

namespace {

constexpr std::int32_t kRingCapacity = CBitRing::kMaxStorageSize;
constexpr std::int32_t kVpsIdBits = 4;
constexpr std::int32_t kBaseLayerFlagsBits = 2;
constexpr std::int32_t kMaxLayersMinus1Bits = 6;
constexpr std::int32_t kMaxSubLayersMinus1Bits = 3;
constexpr std::int32_t kReserved0xffffBits = 16;
constexpr std::int32_t kMaxLayerIdBits = 6;

// vps_max_layer_id and the layer_id_included_flag matrix of the layer sets after the first.
[[nodiscard]] bool SkipLayerSets(CBitRing& reader) {
    const std::uint32_t maxLayerId = reader.ReadBits(kMaxLayerIdBits);
    if (maxLayerId > hevc_limits::kMaxLayerId) {
        return false;
    }
    const std::uint32_t numLayerSetsMinus1 = reader.ReadUe();
    if (numLayerSetsMinus1 > hevc_limits::kMaxNumLayerSetsMinus1) {
        return false;
    }
    // Starts at 1, as the first set has no flags in the stream. A maxLayerId of 1 and a
    // numLayerSetsMinus1 of 2 take 2 * 2 = 4 bits; the bounds above limit the loops to 1023 * 63 =
    // 64449 reads.
    for (std::uint32_t set = 1; set <= numLayerSetsMinus1; ++set) {
        for (std::uint32_t layer = 0; layer <= maxLayerId; ++layer) {
            reader.ReadBits(1); // layer_id_included_flag
        }
    }
    return true;
}

// vps_timing_info_present_flag and what it guards, up to vps_num_ticks_poc_diff_one_minus1.
void ReadTimingInfo(CBitRing& reader, HevcSequenceInfo& info) {
    if (reader.ReadBits(1) == 0) {
        return;
    }
    // Both are greater than 0 (7.4.3.1); a zero would make the rate infinite or NaN.
    if (!ReadTimingRate(reader, info)) {
        return;
    }
    if (reader.ReadBits(1) != 0) { // vps_poc_proportional_to_timing_flag
        reader.ReadUe();           // vps_num_ticks_poc_diff_one_minus1
    }
}

} // namespace

void ParseHevcVps(const std::uint8_t* payload, std::int32_t length, HevcSequenceInfo* info) {
    if (payload == nullptr || info == nullptr || length <= 0) {
        return;
    }
    CBitRing reader(kRingCapacity);
    reader.Write(payload, length);

    reader.ReadBits(kVpsIdBits);
    reader.ReadBits(kBaseLayerFlagsBits);
    reader.ReadBits(kMaxLayersMinus1Bits);
    // Three bits can hold 7, one above kMaxSubLayersMinus1.
    const std::uint32_t maxSubLayersMinus1 = reader.ReadBits(kMaxSubLayersMinus1Bits);
    reader.ReadBits(1); // vps_temporal_id_nesting_flag
    reader.ReadBits(kReserved0xffffBits);
    if (!ReadProfileTierLevel(reader, maxSubLayersMinus1)) {
        return;
    }
    SkipSubLayerOrderingInfo(reader, maxSubLayersMinus1);
    if (!SkipLayerSets(reader)) {
        return;
    }
    ReadTimingInfo(reader, *info);
}
