/*
 * Widens the offsets to 64 bits before scaling, so that a saturated 0xFFFFFFFF times 2 cannot wrap
 * to a small crop.
 */
#include "hevc/crop_window.h"

#include <array>

CropWindow ReadCropWindow(CBitRing& reader, std::uint32_t unitX, std::uint32_t unitY,
                          std::uint32_t width, std::uint32_t height) {
    if (reader.ReadBits(1) == 0) {
        return {};
    }
    std::array<std::uint64_t, 4> offsets{};
    for (std::uint64_t& offset : offsets) {
        offset = reader.ReadUe();
    }
    const std::uint64_t left = offsets[0] * unitX;
    const std::uint64_t right = offsets[1] * unitX;
    const std::uint64_t top = offsets[2] * unitY;
    const std::uint64_t bottom = offsets[3] * unitY;
    // Equality is refused too, as 960 + 960 of 1920 leaves nothing; passing also makes the casts
    // below exact.
    if (left + right >= width || top + bottom >= height) {
        return {};
    }
    return {static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(right),
            static_cast<std::uint32_t>(top), static_cast<std::uint32_t>(bottom)};
}
