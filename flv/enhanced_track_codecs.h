// The codec of each enhanced track, as its first message named it. A later message of the
// same track under another FourCC is untrusted (a stream cannot change codec without a new
// pin), and is passed over. Fixed memory: one slot per kind and 8-bit track id.
#pragma once

#include "flv/flv_format.h"

#include <array>
#include <cstdint>

class EnhancedTrackCodecs {
public:
    // True when `fourcc` is the track's codec: the first FourCC a track shows becomes its
    // codec; a different one later is refused and leaves the codec as it was.
    bool Accept(FlvTagType kind, std::uint8_t trackId, std::uint32_t fourcc);
    // The track's codec, 0 while it has shown none.
    std::uint32_t Codec(FlvTagType kind, std::uint8_t trackId) const;
    void Clear() { codecs = {}; }

private:
    static constexpr std::size_t kTracksPerKind = 256;
    static std::size_t Slot(FlvTagType kind, std::uint8_t trackId);

    std::array<std::uint32_t, 2 * kTracksPerKind> codecs{};
};
