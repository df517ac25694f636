#include "hevc/vui_parameters.h"

#include <cstdint>

namespace {

constexpr std::int32_t kAspectRatioIdcBits = 8;
constexpr std::uint32_t kExtendedSar = 255; // EXTENDED_SAR, Table E.1
constexpr std::int32_t kSarBits = 16;

} // namespace

void ReadVui(CBitRing& reader, HevcSequenceInfo& info) {
    if (reader.ReadBits(1) == 0) { // aspect_ratio_info_present_flag
        return;
    }
    if (reader.ReadBits(kAspectRatioIdcBits) != kExtendedSar) {
        return;
    }
    const std::uint32_t sarWidth = reader.ReadBits(kSarBits);
    const std::uint32_t sarHeight = reader.ReadBits(kSarBits);
    // A zero in either term leaves the ratio unspecified (E.3.1): keep the square default
    // rather than report a picture of no width or height.
    if (sarWidth == 0 || sarHeight == 0) {
        return;
    }
    info.sarWidth = sarWidth;
    info.sarHeight = sarHeight;
}
