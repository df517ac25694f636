/*
 * Reads just enough of Opus data to place it in an Ogg file, without decoding it: a packet's
 * duration from its first one or two bytes, and whether setup data is an acceptable OpusHead.
 * OggOpusWriter sums the durations into granule positions, so a wrong one would shift the packets
 * after it.
 */
#include "tools/extract/opus_packet.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr std::string_view kOpusHeadMagic = "OpusHead";
constexpr std::size_t kOpusHeadSize = 19; // family 0
constexpr std::size_t kOpusHeadVersionAt = 8;
constexpr std::size_t kOpusHeadChannelsAt = 9;
constexpr std::size_t kOpusHeadFamilyAt = 18;
constexpr std::size_t kMappingTableFixedSize = 2; // stream count, coupled count
// Versions 0 to 15 pass this mask; 16 and above do not.
constexpr std::uint8_t kVersionMajorMask = 0xF0;
constexpr std::uint32_t kMaxPacketSamples = 5760; // 120 ms
constexpr std::uint8_t kCodeArbitraryFrames = 3;
constexpr std::uint8_t kFrameCountMask = 0x3F;

// Frame sizes by configuration (RFC 6716 table 2), in 48 kHz samples: SILK-only 10, 20, 40,
// 60 ms for configurations 0-11, Hybrid 10, 20 ms for 12-15, CELT-only 2.5, 5, 10, 20 ms.
std::uint32_t FrameSamples(std::uint8_t config) {
    constexpr std::uint32_t kSilk[] = {480, 960, 1920, 2880};
    constexpr std::uint32_t kHybrid[] = {480, 960};
    constexpr std::uint32_t kCelt[] = {120, 240, 480, 960};
    if (config < 12) {
        // The sizes repeat every four configurations, so the remainder picks one: 9 % 4 = 1 gives
        // 960.
        return kSilk[config % 4];
    }
    if (config < 16) {
        return kHybrid[config % 2];
    }
    return kCelt[config % 4];
}

} // namespace

std::optional<std::uint32_t> OpusPacketSamples(std::span<const std::uint8_t> packet) {
    if (packet.empty()) {
        return std::nullopt;
    }
    const std::uint8_t toc = packet[0];
    const std::uint8_t code = toc & 3;
    // Code 0 means one frame, codes 1 and 2 mean two.
    std::uint32_t frames = code == 0 ? 1 : 2;
    if (code == kCodeArbitraryFrames) {
        if (packet.size() < 2) {
            return std::nullopt;
        }
        frames = packet[1] & kFrameCountMask;
    }
    // 0xFC is configuration 31 with code 0, so 1 * 960 samples. With code 3 (0xFF) a count of 6
    // gives 5760, just allowed, and 7 gives 6720, refused.
    const std::uint32_t samples = frames * FrameSamples(static_cast<std::uint8_t>(toc >> 3));
    if (samples == 0 || samples > kMaxPacketSamples) {
        return std::nullopt;
    }
    return samples;
}

bool IsOpusHead(std::span<const std::uint8_t> head) {
    if (head.size() < kOpusHeadSize ||
        !std::equal(kOpusHeadMagic.begin(), kOpusHeadMagic.end(), head.begin()) ||
        (head[kOpusHeadVersionAt] & kVersionMajorMask) != 0 || head[kOpusHeadChannelsAt] == 0) {
        return false;
    }
    const std::uint8_t channels = head[kOpusHeadChannelsAt];
    if (head[kOpusHeadFamilyAt] == 0) {
        return channels <= 2;
    }
    // Six channels, for example, need 19 + 2 + 6 = 27 bytes.
    return head.size() >= kOpusHeadSize + kMappingTableFixedSize + channels;
}
