// VPS parsing: the timing information, the frame rate and layer-set bounds.
#include "hevc/vps_parser.h"

#include "tests/hevc/parameter_set_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace {

using hevctest::TimingFields;
using hevctest::VpsFields;

// Writes video parameter sets from field values, parses them and checks the frame rate that comes
// out. Layout and WithTiming build the fields, and RateOf takes them through writer and parser. A
// rate other than kDefaultRate shows that the parser reached the timing information at the right
// bit, while kDefaultRate shows that it left the result as it was.
constexpr double kDefaultRate = 29.97;

// Each call parses into a new HevcSequenceInfo, so no rate carries over from an earlier case. The
// checks are EXPECT because a fatal gtest assertion needs a void function.
double RateOf(const VpsFields& fields) {
    const std::vector<std::uint8_t> rbsp = hevctest::WriteVps(fields);
    HevcSequenceInfo info;
    ParseHevcVps(rbsp.data(), static_cast<std::int32_t>(rbsp.size()), &info);
    EXPECT_EQ(info.pictureWidth, 0u); // the VPS touches nothing else
    EXPECT_EQ(info.sarWidth, 1u);
    return info.pictureRate;
}

VpsFields WithTiming(std::uint32_t unitsInTick, std::uint32_t timeScale) {
    VpsFields fields;
    fields.timing = TimingFields{unitsInTick, timeScale, std::nullopt};
    return fields;
}

TEST(VpsParserTest, RateIsTimeScaleOverUnitsInTick) {
    // 30000 / 1001 is about 29.97003, close to kDefaultRate but outside the tolerance of
    // EXPECT_DOUBLE_EQ, so an untouched result would fail here.
    EXPECT_DOUBLE_EQ(RateOf(WithTiming(1001, 30000)), 30000.0 / 1001.0);
    EXPECT_DOUBLE_EQ(RateOf(WithTiming(1, 25)), 25.0);
    EXPECT_DOUBLE_EQ(RateOf(WithTiming(1080000, 27000000)), 25.0);
    // Read as a signed 32-bit value this time scale would be -1, so the case holds the field to
    // unsigned arithmetic.
    EXPECT_DOUBLE_EQ(RateOf(WithTiming(1, 0xFFFFFFFFu)), 4294967295.0);
    EXPECT_DOUBLE_EQ(RateOf(VpsFields{}), kDefaultRate);
}

struct LayoutCase {
    const char* name;
    friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }
    VpsFields fields;
};

class VpsParserLayoutTest : public testing::TestWithParam<LayoutCase> {};

// Everything before the timing information must be passed over bit-exactly.
TEST_P(VpsParserLayoutTest, FindsTheTimingInformation) {
    VpsFields fields = GetParam().fields;
    // About 59.94, well away from kDefaultRate, so a parse that stopped early cannot pass for a
    // good one.
    fields.timing = TimingFields{1001, 60000, 0};
    EXPECT_DOUBLE_EQ(RateOf(fields), 60000.0 / 1001.0);
}

// subLayers and layerSets are the coded values, one less than the count: 6 means seven sub-layers.
// Timing is left for the caller to add.
VpsFields Layout(std::uint32_t subLayers, bool perLayer, std::uint32_t maxLayerId,
                 std::uint32_t layerSets) {
    VpsFields fields;
    fields.maxSubLayersMinus1 = subLayers;
    fields.subLayerOrderingPerLayer = perLayer;
    fields.maxLayerId = maxLayerId;
    fields.numLayerSetsMinus1 = layerSets;
    return fields;
}

// The layer-set flags to pass over number layerSets * (maxLayerId + 1): 3 * 6 = 18 in LayerSets
// and 26 * 63 = 1638 in LayerId62. One flag too many or too few shifts the timing fields and
// changes the rate.
INSTANTIATE_TEST_SUITE_P(
    Cases, VpsParserLayoutTest,
    testing::Values(LayoutCase{"OneSubLayer", Layout(0, true, 0, 0)},
                    LayoutCase{"SevenSubLayersWithOrdering", Layout(6, true, 0, 0)},
                    LayoutCase{"SevenSubLayersOneOrdering", Layout(6, false, 0, 0)},
                    LayoutCase{"ThreeSubLayers", Layout(2, true, 0, 0)},
                    LayoutCase{"LayerSets", Layout(0, true, 5, 3)},
                    LayoutCase{"LayerId62", Layout(0, true, 62, 26)}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

struct BoundCase {
    const char* name;
    friend void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }
    VpsFields fields;
};

class VpsParserBoundTest : public testing::TestWithParam<BoundCase> {};

// Out-of-range values end the parse before the timing information, so the rate stays.
TEST_P(VpsParserBoundTest, StopsBeforeTheTimingInformation) {
    VpsFields fields = GetParam().fields;
    // The two zero cases bring their own timing. The others get a valid rate of 50, which would
    // show up if the parse ran past the bad value.
    if (!fields.timing) {
        fields.timing = TimingFields{1, 50, std::nullopt};
    }
    EXPECT_DOUBLE_EQ(RateOf(fields), kDefaultRate);
}

// The first three cases lie one step past values accepted elsewhere in these tests: 7 after 6, 63
// after 62, 1024 after 1023.
INSTANTIATE_TEST_SUITE_P(Cases, VpsParserBoundTest,
                         testing::Values(BoundCase{"EightSubLayers", Layout(7, true, 0, 0)},
                                         BoundCase{"LayerId63", Layout(0, true, 63, 1)},
                                         BoundCase{"LayerSets1024", Layout(0, true, 0, 1024)},
                                         BoundCase{"ZeroUnitsInTick", WithTiming(0, 25)},
                                         BoundCase{"ZeroTimeScale", WithTiming(1, 0)}),
                         [](const testing::TestParamInfo<BoundCase>& info) {
                             return info.param.name;
                         });

TEST(VpsParserTest, LayerSetBoundsAreInclusive) {
    // With vps_max_layer_id 0 the 1023 sets take one flag each.
    VpsFields fields = Layout(0, true, 0, 1023);
    fields.timing = TimingFields{1, 50, std::nullopt};
    EXPECT_DOUBLE_EQ(RateOf(fields), 50.0);
}

// The first three calls share one result, so a write by any of them would show in the final check.
// The last has nowhere to write and only has to return.
TEST(VpsParserTest, NothingIsReadWithoutPayloadOrResult) {
    const std::vector<std::uint8_t> rbsp = hevctest::WriteVps(WithTiming(1, 25));
    HevcSequenceInfo info;
    ParseHevcVps(rbsp.data(), 0, &info);
    ParseHevcVps(rbsp.data(), -5, &info);
    ParseHevcVps(nullptr, 10, &info);
    ParseHevcVps(rbsp.data(), static_cast<std::int32_t>(rbsp.size()), nullptr);
    EXPECT_DOUBLE_EQ(info.pictureRate, kDefaultRate);
}

} // namespace
