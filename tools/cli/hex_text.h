// Bytes as lower-case hexadecimal, two digits a byte.
#pragma once

#include <cstdint>
#include <span>
#include <string>

std::string HexText(std::span<const std::uint8_t> bytes);
