// Removal of emulation prevention bytes: turns the bytes of a NAL unit into its RBSP
// (ITU-T H.265 7.3.1.1, 7.4.2).
#pragma once

#include <cstdint>

// Works in place on `buffer[0 .. length)`: drops every 03 that follows two zero bytes, and
// stops at a 00 00 01 start code, which begins the next unit. Returns the bytes kept (0 when
// `length` is 3 or less, or `buffer` is null).
[[nodiscard]] std::uint32_t RemoveEmulationPrevention(std::uint8_t* buffer, std::uint32_t length);
