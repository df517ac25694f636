// The colorInfo of an enhanced video Metadata packet: the colour code points (ITU-T H.273)
// and the HDR mastering and content light levels. The packet is untrusted: a value of the
// wrong type is absent, and a body that is not a colorInfo is no colour at all.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

struct ColorInfo {
    // colorConfig
    std::optional<double> bitDepth;
    std::optional<double> colorPrimaries;
    std::optional<double> transferCharacteristics;
    std::optional<double> matrixCoefficients;
    // hdrCll
    std::optional<double> maxFall;
    std::optional<double> maxCll;
    // hdrMdcv, in the order of kMasteringNames
    std::array<std::optional<double>, 10> mastering;

    bool Empty() const;
    bool operator==(const ColorInfo&) const = default;
};

inline constexpr std::array<const char*, 10> kMasteringNames = {
    "redX",  "redY",        "greenX",      "greenY",       "blueX",
    "blueY", "whitePointX", "whitePointY", "maxLuminance", "minLuminance"};

// The colour of a Metadata packet body (the AMF0 name "colorInfo", then its object); an
// empty ColorInfo for `undefined`, `{}` or any value that is not an object (a reset). None
// for a body of another name or none readable.
std::optional<ColorInfo> ReadColorInfo(std::span<const std::uint8_t> body);
