// The sample aspect ratios that aspect_ratio_idc names in the VUI of H.264 and H.265 (the same
// Table E-1 in both), and the extended form that carries its own terms.
#pragma once

#include <array>
#include <cstdint>

namespace nal {

struct SampleAspectRatio {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
};

// aspect_ratio_idc 255 (EXTENDED_SAR): sar_width and sar_height follow, u(16) each.
inline constexpr std::uint32_t kExtendedSar = 255;
inline constexpr int kAspectRatioIdcBits = 8;
inline constexpr int kSarTermBits = 16;

// The ratio of a predefined aspect_ratio_idc (1 to 16). 0 (unspecified) and the reserved
// values 17 to 254 give the square sample, which is what a decoder assumes for them.
constexpr SampleAspectRatio PredefinedSampleAspectRatio(std::uint32_t aspectRatioIdc) {
    constexpr std::array<SampleAspectRatio, 17> kTableE1 = {{
        {1, 1},
        {1, 1},
        {12, 11},
        {10, 11},
        {16, 11},
        {40, 33},
        {24, 11},
        {20, 11},
        {32, 11},
        {80, 33},
        {18, 11},
        {15, 11},
        {64, 33},
        {160, 99},
        {4, 3},
        {3, 2},
        {2, 1},
    }};
    return aspectRatioIdc < kTableE1.size() ? kTableE1[aspectRatioIdc] : SampleAspectRatio{};
}

// The extended terms, or the square sample when either is 0 (unspecified, E.2.1).
constexpr SampleAspectRatio ExtendedSampleAspectRatio(std::uint32_t sarWidth,
                                                      std::uint32_t sarHeight) {
    return sarWidth == 0 || sarHeight == 0 ? SampleAspectRatio{}
                                           : SampleAspectRatio{sarWidth, sarHeight};
}

} // namespace nal
