#include "tools/extract/adts.h"

namespace {

// ISO/IEC 14496-3 1.5.1.1, table 1.1 (audio object types).
constexpr std::uint32_t kObjectTypeSbr = 5;
constexpr std::uint32_t kObjectTypePs = 29;
constexpr std::uint32_t kObjectTypeEscape = 31;
constexpr std::uint32_t kExplicitFrequency = 15;
constexpr std::uint32_t kLastTableFrequency = 12;
constexpr std::size_t kMaxFrameLength = 0x1FFF; // 13 bits
constexpr std::uint32_t kBufferFullnessVbr = 0x7FF;

class BitCursor {
public:
    explicit BitCursor(std::span<const std::uint8_t> bytes) : bytes(bytes) {}

    // False once the bytes end; the value read is then unspecified.
    bool Read(int count, std::uint32_t& value) {
        value = 0;
        for (int i = 0; i < count; ++i) {
            if (bit >= bytes.size() * 8) {
                return false;
            }
            value = (value << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1u);
            ++bit;
        }
        return true;
    }

private:
    std::span<const std::uint8_t> bytes;
    std::size_t bit = 0;
};

// GetAudioObjectType() of ISO/IEC 14496-3 1.6.2.1.
bool ReadObjectType(BitCursor& bits, std::uint32_t& type) {
    if (!bits.Read(5, type)) {
        return false;
    }
    if (type != kObjectTypeEscape) {
        return true;
    }
    std::uint32_t extension = 0;
    if (!bits.Read(6, extension)) {
        return false;
    }
    type = 32 + extension;
    return true;
}

bool ReadSamplingIndex(BitCursor& bits, std::uint32_t& index) {
    return bits.Read(4, index) && index != kExplicitFrequency;
}

} // namespace

std::optional<AacConfig> ParseAudioSpecificConfig(std::span<const std::uint8_t> bytes) {
    BitCursor bits(bytes);
    AacConfig config;
    if (!ReadObjectType(bits, config.objectType) ||
        !ReadSamplingIndex(bits, config.samplingIndex) || !bits.Read(4, config.channelConfig)) {
        return std::nullopt;
    }
    if (config.objectType == kObjectTypeSbr || config.objectType == kObjectTypePs) {
        // Explicit SBR signalling: the extension frequency, then the core's object type. ADTS
        // carries the core; decoders find the SBR data in the frames themselves.
        std::uint32_t extensionIndex = 0;
        if (!ReadSamplingIndex(bits, extensionIndex) || !ReadObjectType(bits, config.objectType)) {
            return std::nullopt;
        }
    }
    return config;
}

bool FitsAdts(const AacConfig& config) {
    return config.objectType >= 1 && config.objectType <= 4 &&
           config.samplingIndex <= kLastTableFrequency && config.channelConfig >= 1 &&
           config.channelConfig <= 7;
}

std::optional<std::array<std::uint8_t, kAdtsHeaderSize>> AdtsHeader(const AacConfig& config,
                                                                    std::size_t payloadSize) {
    if (payloadSize > kMaxFrameLength - kAdtsHeaderSize) {
        return std::nullopt;
    }
    const auto frameLength = static_cast<std::uint32_t>(payloadSize + kAdtsHeaderSize);
    const std::uint32_t profile = config.objectType - 1;
    // syncword 0xFFF, ID 0 (MPEG-4), layer 0, protection_absent 1; profile, sampling index,
    // private bit, channel configuration, original/copy, home; the copyright bits, the frame
    // length, the buffer fullness and no further raw data blocks.
    return std::array<std::uint8_t, kAdtsHeaderSize>{
        0xFF,
        0xF1,
        static_cast<std::uint8_t>((profile << 6) | (config.samplingIndex << 2) |
                                  (config.channelConfig >> 2)),
        static_cast<std::uint8_t>(((config.channelConfig & 3) << 6) | (frameLength >> 11)),
        static_cast<std::uint8_t>((frameLength >> 3) & 0xFF),
        static_cast<std::uint8_t>(((frameLength & 7) << 5) | (kBufferFullnessVbr >> 6)),
        static_cast<std::uint8_t>((kBufferFullnessVbr & 0x3F) << 2),
    };
}
