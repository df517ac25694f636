#include "flv/multichannel_config.h"

#include "flv/enhanced_flv_format.h"
#include "nal/big_endian.h"

#include <bit>

namespace {

// Channel ids 0 to 17 are the speaker positions of the mask's bits 0 to 17, in the same
// order; LFE2 and the top-side and bottom positions have no bit.
constexpr std::uint32_t kSpeakerPositions = 18;
constexpr std::uint32_t kSpeakerBits = (1u << kSpeakerPositions) - 1;

std::optional<std::uint32_t> MaskOfMap(std::span<const std::uint8_t> map) {
    std::uint32_t mask = 0;
    int previous = -1;
    for (const std::uint8_t id : map) {
        // The mask orders channels by bit; a map in another order has no mask.
        if (id >= kSpeakerPositions || static_cast<int>(id) <= previous) {
            return std::nullopt;
        }
        mask |= 1u << id;
        previous = id;
    }
    return mask;
}

} // namespace

std::optional<ChannelLayout> ReadMultichannelConfig(std::span<const std::uint8_t> body) {
    if (body.size() < 2 || body[1] == 0) {
        return std::nullopt;
    }
    ChannelLayout layout;
    layout.channels = body[1];
    const std::span<const std::uint8_t> rest = body.subspan(2);
    switch (body[0]) {
    case kChannelOrderCustom:
        if (rest.size() < layout.channels) {
            return std::nullopt;
        }
        layout.speakerMask = MaskOfMap(rest.first(layout.channels));
        break;
    case kChannelOrderNative: {
        if (rest.size() < 4) {
            return std::nullopt;
        }
        const auto mask = static_cast<std::uint32_t>(nal::LoadBigEndian(rest.first(4)));
        if ((mask & ~kSpeakerBits) == 0 &&
            static_cast<std::uint32_t>(std::popcount(mask)) == layout.channels) {
            layout.speakerMask = mask;
        }
        break;
    }
    default:
        break; // unspecified order: a count only
    }
    return layout;
}
