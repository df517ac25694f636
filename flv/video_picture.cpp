/*
 * Reconciles the size and frame rate a stream states about itself with those in the file's
 * metadata and writes the outcome into a VIDEOINFOHEADER2. FillPicture drives the rest:
 * ChooseFrameRate picks the rate that FrameDuration converts, and MetadataSizeFits decides whether
 * metadata may replace the displayed size. When the stream gives a coded size, the bitmap keeps it
 * and the metadata size affects only the rectangles and the aspect ratio.
 */
#include "flv/video_picture.h"

#include "flv/saturating_cast.h"
#include "platform/sdk/reference_time_units.h"

#include <cmath>
#include <numeric>

namespace {

// A metadata rate within this share of the stream's timing is the same rate, written rounded.
constexpr double kFrameRateTolerance = 0.01;

// With coded 1088, displayed 1080 and unit 16, values above 1072 and up to 1080 pass. Subtracting
// as doubles keeps a unit larger than the coded size from wrapping round.
bool DimensionFits(double value, std::uint32_t coded, std::uint32_t displayed, std::uint32_t unit) {
    if (value == 0.0) {
        return true; // not given: the stream's value stands
    }
    return value <= static_cast<double>(displayed) &&
           value > static_cast<double>(coded) - static_cast<double>(unit);
}

std::uint32_t DisplayedDimension(double value, std::uint32_t displayed) {
    return value != 0.0 ? SaturatingCast<std::uint32_t>(value) : displayed;
}

} // namespace

bool MetadataSizeFits(const CodedPicture& picture, const FilterMetadataValues& metadata) {
    return DimensionFits(metadata.width, picture.codedWidth, picture.displayWidth,
                         picture.unitWidth) &&
           DimensionFits(metadata.height, picture.codedHeight, picture.displayHeight,
                         picture.unitHeight);
}

double ChooseFrameRate(const CodedPicture& picture, const FilterMetadataValues& metadata,
                       double fallback) {
    const double stream = picture.frameRate;
    // A stream rate of 30 yields to a metadata rate of 29.97 (0.03 apart, 0.3 allowed), while a
    // stream rate of 50 overrides a metadata rate of 25.
    if (metadata.frameRate > 1.0 &&
        (stream <= 0.0 || std::fabs(metadata.frameRate - stream) <= stream * kFrameRateTolerance)) {
        return metadata.frameRate;
    }
    return stream > 0.0 ? stream : fallback;
}

REFERENCE_TIME FrameDuration(double frameRate) {
    return frameRate > 0.0 ? SaturatingCast<std::int32_t>(
                                 static_cast<double>(kReferenceTimePerSecond) / frameRate)
                           : 0;
}

void FillPicture(VIDEOINFOHEADER2& header, const CodedPicture& picture,
                 const FilterMetadataValues& metadata, double fallbackRate) {
    header.AvgTimePerFrame = FrameDuration(ChooseFrameRate(picture, metadata, fallbackRate));
    if (picture.codedWidth == 0 || picture.codedHeight == 0) {
        header.bmiHeader.biWidth = SaturatingCast<LONG>(metadata.width);
        header.bmiHeader.biHeight = SaturatingCast<LONG>(metadata.height);
        return;
    }
    header.bmiHeader.biWidth = SaturatingCast<LONG>(picture.codedWidth);
    header.bmiHeader.biHeight = SaturatingCast<LONG>(picture.codedHeight);
    std::uint32_t width = picture.displayWidth;
    std::uint32_t height = picture.displayHeight;
    // Both dimensions must fit before either is used, so a bad height discards the metadata width
    // too.
    if (MetadataSizeFits(picture, metadata)) {
        width = DisplayedDimension(metadata.width, width);
        height = DisplayedDimension(metadata.height, height);
    }
    header.rcSource = RECT{0, 0, SaturatingCast<LONG>(width), SaturatingCast<LONG>(height)};
    header.rcTarget = header.rcSource;
    // Products of two 32-bit factors cannot overflow 64 bits. A 720x576 picture with sample ratio
    // 64:45 gives 46080:25920, which the divisor 2880 reduces to 16:9.
    const std::uint64_t x = std::uint64_t{picture.sarWidth} * width;
    const std::uint64_t y = std::uint64_t{picture.sarHeight} * height;
    const std::uint64_t g = std::gcd(x, y);
    // The divisor is 0 only when both products are 0, and dividing by it must be avoided.
    header.dwPictAspectRatioX = static_cast<DWORD>(g != 0 ? x / g : x);
    header.dwPictAspectRatioY = static_cast<DWORD>(g != 0 ? y / g : y);
}
