// The codec setup data an audio format block carries after its WAVEFORMATEX (or after the
// rest of a WAVEFORMATEXTENSIBLE): the OpusHead, the FLAC STREAMINFO, the AudioSpecificConfig.
#pragma once

#include "platform/baseclasses/media_type.h"

#include <cstdint>
#include <span>

// The bytes cbSize announces and the block holds; empty for a block that is not a
// WAVEFORMATEX. A view into the type, which must outlive it.
std::span<const std::uint8_t> WaveSetupData(const CMediaType& type);
