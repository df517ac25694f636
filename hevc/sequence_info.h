// HevcSequenceInfo: the few values of the HEVC parameter sets that the video media type needs.
#pragma once

#include <cstdint>

// Each field keeps its default until a parameter set supplies it.
struct HevcSequenceInfo {
    // Coded size (pic_width/height_in_luma_samples).
    std::uint32_t pictureWidth = 0;
    std::uint32_t pictureHeight = 0;
    // The conformance window in luma samples (its offsets times SubWidthC / SubHeightC); what
    // is displayed is the coded picture less these.
    std::uint32_t cropLeft = 0;
    std::uint32_t cropRight = 0;
    std::uint32_t cropTop = 0;
    std::uint32_t cropBottom = 0;
    // MinCbSizeY: the coded size is a multiple of it.
    std::uint32_t minCodingBlockSize = 8;
    // Sample aspect ratio from the VUI, predefined (Table E.1) or extended.
    std::uint32_t sarWidth = 1;
    std::uint32_t sarHeight = 1;
    // Pictures per second from the VPS or SPS VUI timing information; timingPresent says
    // that one of them gave it, rather than the default.
    double pictureRate = 29.97;
    bool timingPresent = false;
};
