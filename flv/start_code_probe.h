// Whether HEVC video payloads already carry start codes instead of length prefixes.
#pragma once

#include "platform/sdk/wintypes.h"

#include <span>

// `units` is a video tag's data after its 5 header bytes (sub-header, packet type,
// composition time). Start codes when it begins with 00 00 01 or 00 00 00 01 and does not
// read as length-prefixed units of `nalLengthSize` bytes that fill it exactly (a length of
// 256 to 511 bytes in a 4-byte prefix also begins 00 00 01).
bool CarriesStartCodes(std::span<const BYTE> units, LONGLONG nalLengthSize);
