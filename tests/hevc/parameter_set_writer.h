// Writers of VPS and SPS payloads from a few named fields, each defaulting to a plain 1080p
// stream, so that a test states only the field it is about. The syntax is that of ITU-T H.265
// 7.3.2.1 and 7.3.2.2; every element the parsers pass over is written with a non-trivial value
// so that a misread bit shows up in the fields read after it.
#pragma once

#include "nal/hevc_unit_type.h"
#include "tests/hevc/bit_writer.h"
#include "tests/support/byte_writer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

namespace hevctest {

struct TimingFields {
    std::uint32_t unitsInTick = 1;
    std::uint32_t timeScale = 25;
    std::optional<std::uint32_t> numTicksPocDiffOneMinus1; // sets poc_proportional_to_timing
};

struct VpsFields {
    std::uint32_t maxSubLayersMinus1 = 0; // u(3): 7 is out of range
    bool subLayerOrderingPerLayer = true;
    std::uint32_t maxLayerId = 0; // u(6): 63 is out of range
    std::uint32_t numLayerSetsMinus1 = 0;
    std::optional<TimingFields> timing;
};

struct VuiFields {
    bool aspectRatioInfo = true;
    std::uint32_t aspectRatioIdc = 255;
    std::uint32_t sarWidth = 4;
    std::uint32_t sarHeight = 3;
    std::optional<TimingFields> timing = TimingFields{1, 50, std::nullopt};
    // left, right, top, bottom: a display hint the parsers pass over
    std::optional<std::array<std::uint32_t, 4>> defaultDisplayWindow;
};

struct SpsFields {
    std::uint32_t maxSubLayersMinus1 = 0;
    std::uint32_t chromaFormatIdc = 1;
    bool separateColourPlanes = false; // with chromaFormatIdc 3
    std::uint32_t width = 1920;
    std::uint32_t height = 1088;
    // left, right, top, bottom, in chroma units
    std::optional<std::array<std::uint32_t, 4>> conformanceWindow =
        std::array<std::uint32_t, 4>{0, 0, 0, 4};
    std::uint32_t log2MaxPocLsbMinus4 = 4;
    std::uint32_t log2MinCbSizeMinus3 = 0;
    bool subLayerOrderingPerLayer = true;
    bool scalingListData = false;
    // Every scalingCoefficientPeriod-th scaling_list_delta_coef is +-scalingCoefficient, the
    // others 0.
    std::int32_t scalingCoefficient = 3;
    int scalingCoefficientPeriod = 8;
    bool pcm = false;
    // Writes num_short_term_ref_pic_sets and the sets; the default writes two plain sets.
    std::function<void(BitWriter&)> shortTermRefPicSets;
    std::optional<std::vector<std::uint32_t>> longTermPocLsbs; // num_long_term_ref_pics_sps
    std::optional<VuiFields> vui = VuiFields{};
};

// RBSPs: the bytes after the two NAL unit header bytes, ending with rbsp_trailing_bits.
std::vector<std::uint8_t> WriteVps(const VpsFields& fields);
std::vector<std::uint8_t> WriteSps(const SpsFields& fields);

// One explicitly coded st_ref_pic_set: the POC steps (delta_poc_sX_minus1 + 1) of each side.
void WriteExplicitRefPicSet(BitWriter& writer, bool inSetAfterFirst,
                            const std::vector<std::uint32_t>& negativeSteps,
                            const std::vector<std::uint32_t>& positiveSteps);

// A NAL unit in start-code form: 00 00 00 01, the two header bytes, then the RBSP with
// emulation prevention bytes inserted (7.4.2).
std::vector<std::uint8_t> NalUnit(nal::HevcUnitType type, const std::vector<std::uint8_t>& rbsp);
// A small PPS RBSP; its content is never examined.
std::vector<std::uint8_t> PpsRbsp();

using flvtest::Concat;

} // namespace hevctest
