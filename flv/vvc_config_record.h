// What the splitter reads of a VVCDecoderConfigurationRecord (ISO/IEC 14496-15 11.2.4.2):
// the NAL length size and, when the record carries its profile, tier and level block, the
// largest picture size.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

struct VvcConfigInfo {
    std::uint32_t nalLengthSize = 0;   // 1, 2 or 4
    std::uint32_t maxPictureWidth = 0; // 0 without the PTL block
    std::uint32_t maxPictureHeight = 0;
};

// None when the record is cut short before the fields read.
std::optional<VvcConfigInfo> ReadVvcConfigRecord(std::span<const std::uint8_t> record);
