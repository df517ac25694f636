// The AV1 sequence header OBU (section 5.5.1 of the AV1 bitstream format), found
// in an AV1CodecConfigurationRecord's configOBUs or in a temporal unit: the largest frame
// size the sequence codes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

struct Av1SequenceSize {
    std::uint32_t maxFrameWidth = 0;
    std::uint32_t maxFrameHeight = 0;
};

// The first sequence header OBU among the OBUs of `obus` (each with its size field, or the
// last running to the end), parsed; none when there is none or it is cut short.
std::optional<Av1SequenceSize> FindAv1SequenceSize(std::span<const std::uint8_t> obus);

// True for an av1C record: marker and version byte 0x81, then three bytes of fields.
bool IsAv1ConfigRecord(std::span<const std::uint8_t> record);
// The configOBUs of an av1C record; empty when the record is not one.
std::span<const std::uint8_t> Av1ConfigObus(std::span<const std::uint8_t> record);
