// The cropping window both H.264 (frame_cropping, 7.3.2.1.1) and H.265 (conformance window,
// 7.3.2.2) put in their sequence parameter sets: a flag, then four ue(v) offsets, left, right,
// top, bottom, counted in units that depend on the chroma format.
#pragma once

#include "hevc/bit_ring.h"

#include <cstdint>

// In luma samples.
struct CropWindow {
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    std::uint32_t top = 0;
    std::uint32_t bottom = 0;
};

// Reads the flag and, when it is set, the offsets, scaled by `unitX` and `unitY`. A window
// that would leave nothing of the `width` x `height` picture is not applied: all zeros.
[[nodiscard]] CropWindow ReadCropWindow(CBitRing& reader, std::uint32_t unitX, std::uint32_t unitY,
                                        std::uint32_t width, std::uint32_t height);
