/*
 * Finds the codec bytes behind an audio format block without copying them, trusting cbSize only as
 * far as the block reaches.
 */
#include "tools/extract/wave_setup_data.h"

#include "platform/sdk/enhanced_media_ids.h"
#include "platform/sdk/media_guids.h"

#include <algorithm>
#include <cstring>

std::span<const std::uint8_t> WaveSetupData(const CMediaType& type) {
    WAVEFORMATEX wave{};
    if (type.formattype != FORMAT_WaveFormatEx || type.cbFormat < sizeof wave || !type.pbFormat) {
        return {};
    }
    std::memcpy(&wave, type.pbFormat, sizeof wave);
    const std::size_t extra = std::min<std::size_t>(wave.cbSize, type.cbFormat - sizeof wave);
    std::span<const std::uint8_t> data(type.pbFormat + sizeof wave, extra);
    // The extensible form counts its own extra fields in cbSize, so they are skipped first; a
    // block too short for them yields nothing.
    if (wave.wFormatTag == kWaveFormatExtensible) {
        return data.size() >= kWaveFormatExtensibleExtra ? data.subspan(kWaveFormatExtensibleExtra)
                                                         : std::span<const std::uint8_t>{};
    }
    return data;
}
