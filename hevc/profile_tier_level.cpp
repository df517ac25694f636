#include "hevc/profile_tier_level.h"

#include "hevc/syntax_limits.h"

#include <array>

namespace {

// The profile block of a layer: profile_space u(2), tier_flag u(1), profile_idc u(5), 32
// compatibility flags, 4 source and constraint flags, then 44 reserved or constraint bits.
constexpr std::array<std::int32_t, 8> kProfileBlockFieldBits = {2, 1, 5, 32, 4, 16, 16, 12};
constexpr std::int32_t kLevelIdcBits = 8;
// Sub-layer flag pairs are padded with reserved_zero_2bits up to eight entries.
constexpr std::uint32_t kSubLayerFlagSlots = 8;
constexpr std::int32_t kReservedZero2Bits = 2;

void SkipProfileBlock(CBitRing& reader) {
    for (const std::int32_t bits : kProfileBlockFieldBits) {
        reader.ReadBits(bits);
    }
}

struct SubLayerPresence {
    bool profile = false;
    bool level = false;
};

} // namespace

bool ReadProfileTierLevel(CBitRing& reader, std::uint32_t maxSubLayersMinus1) {
    if (maxSubLayersMinus1 > hevc_limits::kMaxSubLayersMinus1) {
        return false;
    }
    SkipProfileBlock(reader);
    reader.ReadBits(kLevelIdcBits); // general_level_idc

    std::array<SubLayerPresence, hevc_limits::kMaxSubLayersMinus1> subLayers{};
    for (std::uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        subLayers[i].profile = reader.ReadBits(1) != 0;
        subLayers[i].level = reader.ReadBits(1) != 0;
    }
    if (maxSubLayersMinus1 > 0) {
        for (std::uint32_t i = maxSubLayersMinus1; i < kSubLayerFlagSlots; ++i) {
            reader.ReadBits(kReservedZero2Bits);
        }
    }
    for (std::uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        if (subLayers[i].profile) {
            SkipProfileBlock(reader);
        }
        if (subLayers[i].level) {
            reader.ReadBits(kLevelIdcBits); // sub_layer_level_idc
        }
    }
    return true;
}
