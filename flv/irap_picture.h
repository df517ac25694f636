// Whether an HEVC payload holds a random-access picture (ITU-T H.265 7.4.2.2: the BLA, IDR
// and CRA NAL unit types 16 to 21).
#pragma once

#include "platform/sdk/wintypes.h"

#include <cstdint>
#include <span>

// `mode` 2: the payload is in start-code form; otherwise its units carry `lengthSize`-byte
// length prefixes.
bool HasIrapPicture(std::int32_t mode, LONGLONG lengthSize, std::span<const BYTE> data);
