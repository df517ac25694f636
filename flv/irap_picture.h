// Whether an HEVC payload holds a random-access picture (ITU-T H.265 7.4.2.2: the BLA, IDR
// and CRA NAL unit types 16 to 21).
#pragma once

#include "flv/hevc_probe_result.h"
#include "platform/sdk/wintypes.h"

#include <span>

// `form` kStartCodes: the payload is in start-code form; otherwise its units carry
// `lengthSize`-byte length prefixes.
bool HasIrapPicture(HevcProbeResult form, LONGLONG lengthSize, std::span<const BYTE> data);
