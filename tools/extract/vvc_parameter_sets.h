// The parameter sets of a VVCDecoderConfigurationRecord (ISO/IEC 14496-15 11.2.4.2), which
// the VVC media type carries whole, in the start-code form of an H.266 byte stream.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct VvcStreamSetup {
    std::size_t nalLengthSize = 0;           // of the samples: 1, 2 or 4
    std::vector<std::uint8_t> parameterSets; // every unit of the record's arrays, in order
};

// Nothing when the record ends before its arrays do.
[[nodiscard]] std::optional<VvcStreamSetup>
ReadVvcStreamSetup(std::span<const std::uint8_t> record);
