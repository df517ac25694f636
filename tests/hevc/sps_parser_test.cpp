// SPS parsing: coded size, aspect ratio, truncated and oversized payloads.
#include "hevc/sps_parser.h"

#include "tests/hevc/parameter_set_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

namespace {

using hevctest::BitWriter;
using hevctest::SpsFields;
using hevctest::VuiFields;
using hevctest::WriteExplicitRefPicSet;

HevcSequenceInfo Parse(const std::vector<std::uint8_t>& rbsp) {
    HevcSequenceInfo info;
    ParseHevcSps(rbsp.data(), static_cast<std::int32_t>(rbsp.size()), &info);
    return info;
}

HevcSequenceInfo Parse(const SpsFields& fields) {
    return Parse(hevctest::WriteSps(fields));
}

struct Expected {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t sarWidth;
    std::uint32_t sarHeight;
};

void ExpectFields(const HevcSequenceInfo& info, const Expected& expected) {
    EXPECT_EQ(info.pictureWidth, expected.width);
    EXPECT_EQ(info.pictureHeight, expected.height);
    EXPECT_EQ(info.sarWidth, expected.sarWidth);
    EXPECT_EQ(info.sarHeight, expected.sarHeight);
    EXPECT_DOUBLE_EQ(info.pictureRate, 29.97); // the SPS never sets the rate
}

TEST(SpsParserTest, CodedSizeIgnoresTheConformanceWindow) {
    // 1920x1080 coded as 1088 lines with 8 lines cropped at the bottom (4 in 4:2:0 units).
    ExpectFields(Parse(SpsFields{}), {1920, 1088, 4, 3});
}

struct SarCase {
    const char* name;
    friend void PrintTo(const SarCase& c, std::ostream* os) { *os << c.name; }
    VuiFields vui;
    std::uint32_t sarWidth;
    std::uint32_t sarHeight;
};

class SpsParserSarTest : public testing::TestWithParam<SarCase> {};

TEST_P(SpsParserSarTest, OnlyAnExtendedRatioIsTaken) {
    SpsFields fields;
    fields.vui = GetParam().vui;
    ExpectFields(Parse(fields), {1920, 1088, GetParam().sarWidth, GetParam().sarHeight});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpsParserSarTest,
    testing::Values(SarCase{"Extended", VuiFields{true, 255, 4, 3}, 4, 3},
                    SarCase{"ExtendedWide", VuiFields{true, 255, 65535, 1}, 65535, 1},
                    SarCase{"Square", VuiFields{true, 1, 0, 0}, 1, 1},
                    SarCase{"Predefined4To3", VuiFields{true, 14, 0, 0}, 1, 1},
                    SarCase{"Unspecified", VuiFields{true, 0, 0, 0}, 1, 1},
                    // A zero term means "unspecified" (E.3.1), not a picture of no width.
                    SarCase{"ExtendedWithZeroWidth", VuiFields{true, 255, 0, 3}, 1, 1},
                    SarCase{"ExtendedWithZeroHeight", VuiFields{true, 255, 4, 0}, 1, 1},
                    SarCase{"NoAspectRatioInfo", VuiFields{false, 255, 4, 3}, 1, 1}),
    [](const testing::TestParamInfo<SarCase>& info) { return info.param.name; });

TEST(SpsParserTest, WithoutVuiTheRatioStaysSquare) {
    SpsFields fields;
    fields.vui.reset();
    ExpectFields(Parse(fields), {1920, 1088, 1, 1});
}

// An inter-predicted chain whose second set loses an entry that lands on the current picture
// (see the set tests): reading it with a wrong entry count shifts every later bit.
void WritePredictedChain(BitWriter& w) {
    w.Ue(5);
    WriteExplicitRefPicSet(w, false, {1, 2}, {2});
    w.Flag(true).Flag(false).Ue(0); // predicted, deltaRps +1
    w.Flag(true).Flag(false).Flag(true).Flag(true).Flag(false).Flag(false);
    w.Flag(true).Flag(true).Ue(0); // predicted, deltaRps -1: three entries
    w.Flag(true).Flag(true).Flag(true);
    WriteExplicitRefPicSet(w, true, {}, {3});
    w.Flag(true).Flag(false).Ue(2);      // predicted from {+3} with deltaRps +3
    w.Flag(false).Flag(true).Flag(true); // +6 kept, +3 itself kept
}

struct LayoutCase {
    const char* name;
    friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }
    std::function<void(SpsFields&)> change;
};

class SpsParserLayoutTest : public testing::TestWithParam<LayoutCase> {};

// Every element between the picture size and the aspect ratio must be passed over bit-exactly.
TEST_P(SpsParserLayoutTest, FindsTheAspectRatio) {
    SpsFields fields;
    GetParam().change(fields);
    ExpectFields(Parse(fields), {fields.width, fields.height, 4, 3});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpsParserLayoutTest,
    testing::Values(
        LayoutCase{"Defaults", [](SpsFields&) {}},
        LayoutCase{"SevenSubLayers", [](SpsFields& f) { f.maxSubLayersMinus1 = 6; }},
        LayoutCase{"SevenSubLayersOneOrdering",
                   [](SpsFields& f) {
                       f.maxSubLayersMinus1 = 6;
                       f.subLayerOrderingPerLayer = false;
                   }},
        LayoutCase{"Chroma444", [](SpsFields& f) { f.chromaFormatIdc = 3; }},
        LayoutCase{"Monochrome", [](SpsFields& f) { f.chromaFormatIdc = 0; }},
        LayoutCase{"NoConformanceWindow", [](SpsFields& f) { f.conformanceWindow.reset(); }},
        LayoutCase{"ScalingLists", [](SpsFields& f) { f.scalingListData = true; }},
        LayoutCase{"Pcm", [](SpsFields& f) { f.pcm = true; }},
        LayoutCase{"NoShortTermSets",
                   [](SpsFields& f) { f.shortTermRefPicSets = [](BitWriter& w) { w.Ue(0); }; }},
        LayoutCase{"PredictedShortTermSets",
                   [](SpsFields& f) { f.shortTermRefPicSets = WritePredictedChain; }},
        LayoutCase{"SixtyFourShortTermSets",
                   [](SpsFields& f) {
                       f.shortTermRefPicSets = [](BitWriter& w) {
                           w.Ue(64);
                           WriteExplicitRefPicSet(w, false, {1}, {});
                           for (int i = 1; i < 64; ++i) {
                               w.Flag(true).Flag(i % 2 == 0).Ue(0).Flag(true).Flag(true);
                           }
                       };
                   }},
        LayoutCase{"LongTermPictures",
                   [](SpsFields& f) {
                       f.longTermPocLsbs = std::vector<std::uint32_t>{0, 5, 255, 17};
                   }},
        LayoutCase{"ThirtyTwoLongTermPicturesOf16Bits",
                   [](SpsFields& f) {
                       f.log2MaxPocLsbMinus4 = 12;
                       f.longTermPocLsbs = std::vector<std::uint32_t>(32, 0xFFFF);
                   }},
        LayoutCase{"NoLongTermPictures",
                   [](SpsFields& f) { f.longTermPocLsbs = std::vector<std::uint32_t>{}; }}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

struct BoundCase {
    const char* name;
    friend void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }
    std::function<void(SpsFields&)> change;
    Expected expected; // what was stored before the parse stopped
};

class SpsParserBoundTest : public testing::TestWithParam<BoundCase> {};

TEST_P(SpsParserBoundTest, StopsAndKeepsWhatWasStored) {
    SpsFields fields;
    GetParam().change(fields);
    ExpectFields(Parse(fields), GetParam().expected);
}

constexpr Expected kSizeOnly = {1920, 1088, 1, 1};
constexpr Expected kNothing = {0, 0, 1, 1};

void SetsOf(SpsFields& f, std::function<void(BitWriter&)> write) {
    f.shortTermRefPicSets = std::move(write);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpsParserBoundTest,
    testing::Values(
        BoundCase{"EightSubLayers", [](SpsFields& f) { f.maxSubLayersMinus1 = 7; }, kNothing},
        BoundCase{"ChromaFormat4", [](SpsFields& f) { f.chromaFormatIdc = 4; }, kNothing},
        BoundCase{"PocLsbBits17", [](SpsFields& f) { f.log2MaxPocLsbMinus4 = 13; }, kSizeOnly},
        BoundCase{"SixtyFiveShortTermSets",
                  [](SpsFields& f) {
                      SetsOf(f, [](BitWriter& w) {
                          w.Ue(65);
                          WriteExplicitRefPicSet(w, false, {}, {});
                          for (int i = 1; i < 65; ++i) {
                              WriteExplicitRefPicSet(w, true, {}, {});
                          }
                      });
                  },
                  kSizeOnly},
        BoundCase{"SeventeenNegativePictures",
                  [](SpsFields& f) {
                      SetsOf(f, [](BitWriter& w) {
                          w.Ue(1);
                          WriteExplicitRefPicSet(w, false, std::vector<std::uint32_t>(17, 1), {});
                      });
                  },
                  kSizeOnly},
        BoundCase{"ThirtyThreeLongTermPictures",
                  [](SpsFields& f) { f.longTermPocLsbs = std::vector<std::uint32_t>(33, 1); },
                  kSizeOnly}),
    [](const testing::TestParamInfo<BoundCase>& info) { return info.param.name; });

TEST(SpsParserTest, TruncatedPayloadReadsLaterFieldsAsZero) {
    const std::vector<std::uint8_t> rbsp = hevctest::WriteSps(SpsFields{});
    // 13 bytes hold the header and profile_tier_level and end before the picture size.
    ExpectFields(Parse({rbsp.begin(), rbsp.begin() + 13}), kNothing);
}

TEST(SpsParserTest, OnlyTheFirst251BytesOfALongSetAreRead) {
    // Scaling lists of large coefficients push the VUI past the ring's capacity.
    SpsFields fields;
    fields.scalingListData = true;
    fields.scalingCoefficient = 127;
    fields.scalingCoefficientPeriod = 1;
    const std::vector<std::uint8_t> rbsp = hevctest::WriteSps(fields);
    ASSERT_GT(rbsp.size(), 300u);
    ExpectFields(Parse({rbsp.begin(), rbsp.begin() + 251}), kSizeOnly);
    // Handed the whole set, the ring keeps what it can hold and drops the rest.
    ExpectFields(Parse(rbsp), kSizeOnly);
}

TEST(SpsParserTest, NothingIsReadWithoutPayloadOrResult) {
    const std::vector<std::uint8_t> rbsp = hevctest::WriteSps(SpsFields{});
    HevcSequenceInfo info;
    ParseHevcSps(rbsp.data(), 0, &info);
    ParseHevcSps(rbsp.data(), -1, &info);
    ParseHevcSps(nullptr, 20, &info);
    ParseHevcSps(rbsp.data(), static_cast<std::int32_t>(rbsp.size()), nullptr);
    ExpectFields(info, kNothing);
}

} // namespace
