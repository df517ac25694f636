// SPS parsing: coded size, conformance window, aspect ratio, VUI timing, truncated and
// oversized payloads.
#include "hevc/sps_parser.h"

#include "tests/hevc/parameter_set_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

namespace {

using hevctest::BitWriter;
using hevctest::SpsFields;
using hevctest::VuiFields;
using hevctest::WriteExplicitRefPicSet;

// The parser gets the bare RBSP, without start code or header bytes. Any result of the call is
// dropped: the tests judge a parse by what it stored in a fresh record, so a field that was not
// reached still shows its default.
HevcSequenceInfo Parse(const std::vector<std::uint8_t>& rbsp) {
    HevcSequenceInfo info;
    ParseHevcSps(rbsp.data(), static_cast<std::int32_t>(rbsp.size()), &info);
    return info;
}

// Goes through the writer, so a test changes one field of SpsFields and leaves the rest at the
// defaults: 1920x1088, 4:3, 50 pictures per second.
HevcSequenceInfo Parse(const SpsFields& fields) {
    return Parse(hevctest::WriteSps(fields));
}

// The writer's VUI timing: 50 pictures per second.
constexpr double kVuiRate = 50.0;
// Must equal the initial pictureRate of HevcSequenceInfo, since ExpectFields compares against it
// to decide whether timing was found.
constexpr double kDefaultRate = 29.97;

// An initializer with four values leaves the rate at its default and thereby also expects that no
// timing was reported.
struct Expected {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t sarWidth;
    std::uint32_t sarHeight;
    double rate = kDefaultRate; // the default until the VUI timing is reached
};

void ExpectFields(const HevcSequenceInfo& info, const Expected& expected) {
    EXPECT_EQ(info.pictureWidth, expected.width);
    EXPECT_EQ(info.pictureHeight, expected.height);
    EXPECT_EQ(info.sarWidth, expected.sarWidth);
    EXPECT_EQ(info.sarHeight, expected.sarHeight);
    EXPECT_DOUBLE_EQ(info.pictureRate, expected.rate);
    // Derived from the rate instead of being stated per case. The exact comparison works because
    // an omitted rate is a copy of the same constant. A stream that really signals 29.97 could not
    // be expressed this way.
    EXPECT_EQ(info.timingPresent, expected.rate != kDefaultRate);
}

TEST(SpsParserTest, CodedSizeAndTheConformanceWindowApart) {
    // 1920x1080 coded as 1088 lines with 8 lines cropped at the bottom (4 in 4:2:0 units).
    const HevcSequenceInfo info = Parse(SpsFields{});
    // The stored height stays at the coded 1088. The window is reported only through the crop
    // fields, and the caller has to subtract it.
    ExpectFields(info, {1920, 1088, 4, 3, kVuiRate});
    EXPECT_EQ(info.cropBottom, 8u);
    EXPECT_EQ(info.cropLeft + info.cropRight + info.cropTop, 0u);
}

struct WindowCase {
    const char* name;
    // googletest finds this friend by argument-dependent lookup and prints the case name in
    // failure messages instead of the raw bytes of the struct.
    friend void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }
    std::uint32_t chromaFormatIdc;
    bool separateColourPlanes;
    std::array<std::uint32_t, 4> offsets; // left, right, top, bottom in chroma units
    std::array<std::uint32_t, 4> luma;    // what is cropped, in luma samples
};

class SpsParserWindowTest : public testing::TestWithParam<WindowCase> {};

// The offsets count chroma samples: SubWidthC and SubHeightC of Table 6-1 turn them into luma.
TEST_P(SpsParserWindowTest, OffsetsScaleByTheChromaFormat) {
    SpsFields fields;
    // 330 and 250 are chosen to suit the refused windows: in 4:2:0, (100 + 65) * 2 = 330 removes
    // every column and 125 * 2 = 250 every line.
    fields.width = 330;
    fields.height = 250;
    fields.chromaFormatIdc = GetParam().chromaFormatIdc;
    fields.separateColourPlanes = GetParam().separateColourPlanes;
    fields.conformanceWindow = GetParam().offsets;
    const HevcSequenceInfo info = Parse(fields);
    // Ratio and rate are coded after the window, so they also show that the four offsets were read
    // with their right lengths, even when the window is refused.
    ExpectFields(info, {330, 250, 4, 3, kVuiRate});
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into several macro arguments.
    EXPECT_EQ((std::array{info.cropLeft, info.cropRight, info.cropTop, info.cropBottom}),
              GetParam().luma);
}

// 4:2:2 halves only the width, so {1, 2, 3, 4} becomes {2, 4, 3, 4}; 4:4:4, separate planes and
// monochrome scale by 1. In "Huge" the sum 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, so a check
// done in that width would take it for a small crop.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpsParserWindowTest,
    testing::Values(
        // 322x242 in 4:2:0 coded as 328x248 (x265's coding unit of 8): 3 chroma columns.
        WindowCase{"Chroma420", 1, false, {0, 3, 0, 3}, {0, 6, 0, 6}},
        WindowCase{"Chroma422", 2, false, {1, 2, 3, 4}, {2, 4, 3, 4}},
        WindowCase{"Chroma444", 3, false, {1, 2, 3, 4}, {1, 2, 3, 4}},
        WindowCase{"SeparatePlanes", 3, true, {1, 2, 3, 4}, {1, 2, 3, 4}},
        WindowCase{"Monochrome", 0, false, {1, 2, 3, 4}, {1, 2, 3, 4}},
        // A window that leaves no picture, or overflows, is not applied.
        WindowCase{"AllColumns", 1, false, {100, 65, 0, 0}, {0, 0, 0, 0}},
        WindowCase{"AllLines", 1, false, {0, 0, 0, 125}, {0, 0, 0, 0}},
        WindowCase{"Huge", 1, false, {0xFFFFFFF0, 0x20, 0, 0}, {0, 0, 0, 0}}),
    [](const testing::TestParamInfo<WindowCase>& info) { return info.param.name; });

TEST(SpsParserTest, MinimumCodingBlockSize) {
    // The size is 8 << value: 0 gives 8, 1 gives 16 and 3 gives 64. A value of 4 would give 128,
    // above the largest HEVC coding block of 64, and 8 is expected instead.
    for (const auto& [log2Minus3, size] :
         {std::pair{0u, 8u}, std::pair{1u, 16u}, std::pair{3u, 64u}, std::pair{4u, 8u}}) {
        SCOPED_TRACE(::testing::Message()
                     << "log2_min_luma_coding_block_size_minus3 " << log2Minus3);
        SpsFields fields;
        fields.log2MinCbSizeMinus3 = log2Minus3;
        EXPECT_EQ(Parse(fields).minCodingBlockSize, size);
    }
}

TEST(SpsParserTest, VuiTiming) {
    SpsFields fields;
    fields.vui->timing = hevctest::TimingFields{1001, 60000, std::nullopt};
    fields.vui->defaultDisplayWindow = std::array<std::uint32_t, 4>{8, 8, 4, 4}; // passed over
    ExpectFields(Parse(fields), {1920, 1088, 4, 3, 60000.0 / 1001.0});
    // The display window set above stays in place for the remaining parses, so each of them also
    // has to step over its offsets.
    fields.vui->timing.reset();
    ExpectFields(Parse(fields), {1920, 1088, 4, 3});
    // Zero units per tick or time scale are forbidden: no rate.
    fields.vui->timing = hevctest::TimingFields{0, 50, std::nullopt};
    // The timing flag is set in this stream, yet the four-value list expects timingPresent to be
    // false: a rate that cannot be computed counts as no timing. Dividing by the zero units would
    // give infinity.
    ExpectFields(Parse(fields), {1920, 1088, 4, 3});
    fields.vui->timing = hevctest::TimingFields{1, 0, std::nullopt};
    ExpectFields(Parse(fields), {1920, 1088, 4, 3});
}

// The timing keeps the VuiFields default, which is why the ratio cases expect 50 pictures per
// second. Width and height matter only with idc 255, the one value for which H.265 codes them; the
// predefined cases pass 0.
VuiFields Sar(bool present, std::uint32_t idc, std::uint32_t width, std::uint32_t height) {
    VuiFields vui;
    vui.aspectRatioInfo = present;
    vui.aspectRatioIdc = idc;
    vui.sarWidth = width;
    vui.sarHeight = height;
    return vui;
}

struct SarCase {
    const char* name;
    friend void PrintTo(const SarCase& c, std::ostream* os) { *os << c.name; }
    VuiFields vui;
    std::uint32_t sarWidth;
    std::uint32_t sarHeight;
};

class SpsParserSarTest : public testing::TestWithParam<SarCase> {};

TEST_P(SpsParserSarTest, PredefinedAndExtendedRatios) {
    SpsFields fields;
    fields.vui = GetParam().vui;
    // The timing follows the ratio in the VUI, so the rate fails if the parser reads the explicit
    // 16-bit terms when they are absent, or skips them when present.
    ExpectFields(Parse(fields), {1920, 1088, GetParam().sarWidth, GetParam().sarHeight, kVuiRate});
}

// 16 is the last predefined idc; 17 and 254 are the two ends of the reserved range.
// "NoAspectRatioInfo" passes 4:3 with the flag off, to show that the terms are then ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpsParserSarTest,
    testing::Values(SarCase{"Extended", Sar(true, 255, 4, 3), 4, 3},
                    SarCase{"ExtendedWide", Sar(true, 255, 65535, 1), 65535, 1},
                    SarCase{"Square", Sar(true, 1, 0, 0), 1, 1},
                    // Table E.1, which H.264 shares.
                    SarCase{"Predefined12To11", Sar(true, 2, 0, 0), 12, 11},
                    SarCase{"Predefined40To33", Sar(true, 5, 0, 0), 40, 33},
                    SarCase{"Predefined160To99", Sar(true, 13, 0, 0), 160, 99},
                    SarCase{"Predefined4To3", Sar(true, 14, 0, 0), 4, 3},
                    SarCase{"Predefined2To1", Sar(true, 16, 0, 0), 2, 1},
                    SarCase{"Reserved17", Sar(true, 17, 0, 0), 1, 1},
                    SarCase{"Reserved254", Sar(true, 254, 0, 0), 1, 1},
                    SarCase{"Unspecified", Sar(true, 0, 0, 0), 1, 1},
                    // A zero term means "unspecified" (E.3.1), not a picture of no width.
                    SarCase{"ExtendedWithZeroWidth", Sar(true, 255, 0, 3), 1, 1},
                    SarCase{"ExtendedWithZeroHeight", Sar(true, 255, 4, 0), 1, 1},
                    SarCase{"NoAspectRatioInfo", Sar(false, 255, 4, 3), 1, 1}),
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
    // Set 0 is {-1, -3, +2}: the steps accumulate away from the current picture on each side.
    WriteExplicitRefPicSet(w, false, {1, 2}, {2});
    w.Flag(true).Flag(false).Ue(0); // predicted, deltaRps +1
    // One group per entry of set 0 plus one for the set itself; a second flag follows only when
    // the first is false. -1 + 1 = 0 is the current picture and drops out, -3 becomes -2, +2
    // becomes +3, and the last group declines +1. Set 1 is {-2, +3}.
    w.Flag(true).Flag(false).Flag(true).Flag(true).Flag(false).Flag(false);
    w.Flag(true).Flag(true).Ue(0); // predicted, deltaRps -1: three entries
    // Two entries in set 1 make three flags here, giving -3, +2 and -1. A parser that had counted
    // the dropped entry would look for a fourth group and lose its place.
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

// Every element between the picture size and the VUI timing must be passed over bit-exactly.
TEST_P(SpsParserLayoutTest, FindsTheAspectRatioAndTiming) {
    SpsFields fields;
    GetParam().change(fields);
    // The ratio and rate lie behind every element a case changes, so a single miscounted bit in
    // between shows up here.
    ExpectFields(Parse(fields), {fields.width, fields.height, 4, 3, kVuiRate});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpsParserLayoutTest,
    testing::Values(
        LayoutCase{"Defaults", [](SpsFields&) {}},
        LayoutCase{"SevenSubLayers", [](SpsFields& f) { f.maxSubLayersMinus1 = 6; }},
        LayoutCase{"SevenSubLayersOneOrdering",
                   [](SpsFields& f) {
                       f.maxSubLayersMinus1 = 6;
                       // One set of ordering values is then coded for all seven sub-layers instead
                       // of one set for each.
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
                               // Two flags suffice because each set has exactly one entry. Odd
                               // sets use +1: {-1} loses its entry at 0 and gains +1. Even sets
                               // use -1 and turn {+1} back into {-1}.
                               w.Flag(true).Flag(i % 2 == 0).Ue(0).Flag(true).Flag(true);
                           }
                       };
                   }},
        LayoutCase{"LongTermPictures",
                   [](SpsFields& f) {
                       // The default log2MaxPocLsbMinus4 of 4 makes these 8-bit values, so 255 is
                       // the largest that fits.
                       f.longTermPocLsbs = std::vector<std::uint32_t>{0, 5, 255, 17};
                   }},
        LayoutCase{"ThirtyTwoLongTermPicturesOf16Bits",
                   [](SpsFields& f) {
                       // 12 + 4 = 16 bits is the widest POC LSB, and 32 entries the longest list;
                       // each entry also carries a one-bit flag.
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
// For limits broken before the picture size is coded, such as the sub-layer count and the chroma
// format. The other cases break theirs between the size and the VUI and expect kSizeOnly.
constexpr Expected kNothing = {0, 0, 1, 1};

void SetsOf(SpsFields& f, std::function<void(BitWriter&)> write) {
    f.shortTermRefPicSets = std::move(write);
}

// The layout cases accept the values just below most of these: 6 for the sub-layers, 3 for the
// chroma format, 12 for the POC LSB, 64 short-term sets and 32 long-term pictures. Moving a limit
// in the parser affects both tables.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpsParserBoundTest,
    testing::Values(
        BoundCase{"EightSubLayers", [](SpsFields& f) { f.maxSubLayersMinus1 = 7; }, kNothing},
        BoundCase{"ChromaFormat4", [](SpsFields& f) { f.chromaFormatIdc = 4; }, kNothing},
        BoundCase{"PocLsbBits17", [](SpsFields& f) { f.log2MaxPocLsbMinus4 = 13; }, kSizeOnly},
        BoundCase{"SixtyFiveShortTermSets",
                  [](SpsFields& f) {
                      SetsOf(f, [](BitWriter& w) {
                          // The 65 sets that follow are all well formed and empty, so the count
                          // alone has to stop the parse.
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

// With one sub-layer the header takes 8 bits and profile_tier_level 96, together 104 bits or 13
// bytes.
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
    // Every coefficient is now +-127, which takes 15 bits as se(v), so one list of 64 fills 120
    // bytes.
    fields.scalingCoefficientPeriod = 1;
    const std::vector<std::uint8_t> rbsp = hevctest::WriteSps(fields);
    // Guards the premise: were the set to shrink, the VUI could fit into 251 bytes and the
    // expectations below would no longer test the limit.
    ASSERT_GT(rbsp.size(), 300u);
    ExpectFields(Parse({rbsp.begin(), rbsp.begin() + 251}), kSizeOnly);
    // Handed the whole set, the ring keeps what it can hold and drops the rest.
    ExpectFields(Parse(rbsp), kSizeOnly);
}

TEST(SpsParserTest, NothingIsReadWithoutPayloadOrResult) {
    const std::vector<std::uint8_t> rbsp = hevctest::WriteSps(SpsFields{});
    // One record serves the first three calls, so a store by any of them would show at the end.
    // The call with a null result only has to return.
    HevcSequenceInfo info;
    ParseHevcSps(rbsp.data(), 0, &info);
    ParseHevcSps(rbsp.data(), -1, &info);
    ParseHevcSps(nullptr, 20, &info);
    ParseHevcSps(rbsp.data(), static_cast<std::int32_t>(rbsp.size()), nullptr);
    ExpectFields(info, kNothing);
}

} // namespace
