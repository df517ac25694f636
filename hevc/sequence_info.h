// HevcSequenceInfo: the few values of the HEVC parameter sets that the video media type needs.
#pragma once

#include <cstdint>

// Each field keeps its default until a parameter set supplies it.
struct HevcSequenceInfo {
    // Coded size (pic_width/height_in_luma_samples); the conformance window is not applied.
    std::uint32_t pictureWidth = 0;
    std::uint32_t pictureHeight = 0;
    // Sample aspect ratio; set only by an extended ratio (aspect_ratio_idc 255) in the VUI.
    std::uint32_t sarWidth = 1;
    std::uint32_t sarHeight = 1;
    // Pictures per second from the VPS timing information.
    double pictureRate = 29.97;
};
