// HEVC parameter-set extraction: VPS, SPS and PPS together, missing sets, and real streams.
#include "hevc/parameter_sets.h"

#include "tests/hevc/parameter_set_writer.h"
#include "tests/hevc/x265_parameter_sets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <span>
#include <vector>

namespace {

using hevctest::BitWriter;
using hevctest::Concat;
using hevctest::NalUnit;
using hevctest::SpsFields;
using hevctest::TimingFields;
using hevctest::VpsFields;

std::int32_t Parse(std::span<const std::uint8_t> run, HevcSequenceInfo& info) {
    return ParseHevcParameterSets(run.data(), static_cast<std::uint32_t>(run.size()), &info);
}

std::vector<std::uint8_t> Vps(std::uint32_t unitsInTick, std::uint32_t timeScale) {
    VpsFields fields;
    fields.timing = TimingFields{unitsInTick, timeScale, std::nullopt};
    return NalUnit(nal::HevcUnitType::kVps, hevctest::WriteVps(fields));
}

// Without VUI timing unless `timeScale` is given, so that the VPS decides the rate.
std::vector<std::uint8_t> Sps(std::uint32_t width = 1920, std::uint32_t height = 1088,
                              std::uint32_t timeScale = 0) {
    SpsFields fields;
    fields.width = width;
    fields.height = height;
    fields.vui->timing.reset();
    if (timeScale != 0) {
        fields.vui->timing = hevctest::TimingFields{1, timeScale, std::nullopt};
    }
    return NalUnit(nal::HevcUnitType::kSps, hevctest::WriteSps(fields));
}

std::vector<std::uint8_t> Pps() {
    return NalUnit(nal::HevcUnitType::kPps, hevctest::PpsRbsp());
}

// A record to tell "untouched" from "reset to the defaults".
HevcSequenceInfo Marked() {
    HevcSequenceInfo info;
    info.pictureWidth = info.pictureHeight = info.sarWidth = info.sarHeight = 7;
    info.pictureRate = 7.0;
    return info;
}

TEST(ParameterSetsResultsTest, MatchTheHresultValues) {
    EXPECT_EQ(kHevcOk, 0);                                         // S_OK
    EXPECT_EQ(static_cast<std::uint32_t>(kHevcFail), 0x80004005u); // E_FAIL
    EXPECT_LT(kHevcFail, 0);                                       // FAILED()
}

TEST(ParameterSetsTest, ParsesVpsSpsAndPps) {
    const std::vector<std::uint8_t> run = Concat({Vps(1001, 30000), Sps(), Pps()});
    HevcSequenceInfo info = Marked();
    ASSERT_EQ(Parse(run, info), kHevcOk);
    EXPECT_EQ(info.pictureWidth, 1920u);
    EXPECT_EQ(info.pictureHeight, 1088u);
    EXPECT_EQ(info.sarWidth, 4u);
    EXPECT_EQ(info.sarHeight, 3u);
    EXPECT_DOUBLE_EQ(info.pictureRate, 30000.0 / 1001.0);
}

TEST(ParameterSetsTest, TheSpsVuiTimingOverwritesTheVps) {
    HevcSequenceInfo info;
    ASSERT_EQ(Parse(Concat({Vps(1, 25), Sps(1920, 1088, 60), Pps()}), info), kHevcOk);
    EXPECT_DOUBLE_EQ(info.pictureRate, 60.0);
    EXPECT_TRUE(info.timingPresent);
    // Without timing anywhere the default stands, and says so.
    ASSERT_EQ(Parse(Concat({Sps(), Pps()}), info), kHevcOk);
    EXPECT_FALSE(info.timingPresent);
}

TEST(ParameterSetsTest, WithoutVpsTheRateStaysAtItsDefault) {
    HevcSequenceInfo info = Marked();
    ASSERT_EQ(Parse(Concat({Sps(), Pps()}), info), kHevcOk);
    EXPECT_EQ(info.pictureWidth, 1920u);
    EXPECT_DOUBLE_EQ(info.pictureRate, 29.97);
}

TEST(ParameterSetsTest, WithoutPpsFailsButKeepsWhatWasParsed) {
    HevcSequenceInfo info = Marked();
    EXPECT_EQ(Parse(Concat({Vps(1, 25), Sps()}), info), kHevcFail);
    EXPECT_EQ(info.pictureWidth, 1920u);
    EXPECT_EQ(info.pictureHeight, 1088u);
    EXPECT_DOUBLE_EQ(info.pictureRate, 25.0);
}

TEST(ParameterSetsTest, WithoutSpsFailsWithTheDefaults) {
    HevcSequenceInfo info = Marked();
    EXPECT_EQ(Parse(Concat({Vps(1, 25), Pps()}), info), kHevcFail);
    EXPECT_EQ(info.pictureWidth, 0u);
    EXPECT_EQ(info.sarWidth, 1u);
    EXPECT_DOUBLE_EQ(info.pictureRate, 25.0);
}

TEST(ParameterSetsTest, ShortRunOrMissingArgumentsLeaveTheRecordUntouched) {
    const std::vector<std::uint8_t> run = Concat({Sps(), Pps()});
    HevcSequenceInfo info = Marked();
    EXPECT_EQ(ParseHevcParameterSets(run.data(), 3, &info), kHevcFail);
    EXPECT_EQ(ParseHevcParameterSets(nullptr, 100, &info), kHevcFail);
    EXPECT_EQ(ParseHevcParameterSets(run.data(), static_cast<std::uint32_t>(run.size()), nullptr),
              kHevcFail);
    EXPECT_EQ(info.pictureWidth, 7u);
    EXPECT_DOUBLE_EQ(info.pictureRate, 7.0);
}

TEST(ParameterSetsTest, ALaterSpsOverwritesAnEarlierOne) {
    HevcSequenceInfo info;
    ASSERT_EQ(Parse(Concat({Sps(640, 480), Sps(1280, 720), Pps()}), info), kHevcOk);
    EXPECT_EQ(info.pictureWidth, 1280u);
    EXPECT_EQ(info.pictureHeight, 720u);
}

TEST(ParameterSetsTest, StopsOnceSpsAndPpsAreFound) {
    HevcSequenceInfo info;
    ASSERT_EQ(Parse(Concat({Sps(640, 480), Pps(), Vps(1, 50), Sps(1280, 720)}), info), kHevcOk);
    EXPECT_EQ(info.pictureWidth, 640u);
    EXPECT_DOUBLE_EQ(info.pictureRate, 29.97);
}

TEST(ParameterSetsTest, ThreeByteStartCodesAndOtherUnitsAreFine) {
    std::vector<std::uint8_t> sps = Sps(720, 576);
    sps.erase(sps.begin()); // 00 00 01
    const std::vector<std::uint8_t> idr =
        NalUnit(nal::HevcUnitType::kIdrWRadl, {0xAF, 0x00, 0x00, 0x10});
    HevcSequenceInfo info;
    ASSERT_EQ(Parse(Concat({idr, sps, idr, Pps()}), info), kHevcOk);
    EXPECT_EQ(info.pictureWidth, 720u);
    EXPECT_EQ(info.pictureHeight, 576u);
}

TEST(ParameterSetsTest, SpsWithOnlyItsHeaderCountsAsParsed) {
    // Start code and header at the very end: no payload, nothing stored, still parsed.
    const std::vector<std::uint8_t> run = Concat({Pps(), {0x00, 0x00, 0x01, 0x42, 0x01}});
    HevcSequenceInfo info = Marked();
    ASSERT_EQ(Parse(run, info), kHevcOk);
    EXPECT_EQ(info.pictureWidth, 0u);
    EXPECT_EQ(info.sarWidth, 1u);
}

// A VPS unit behind a 3-byte start code whose vps_time_scale ends `timeScaleEnd` bits into the
// payload. The fields the parser passes over are ones, and the layer-set flags (two per set)
// pad the distance, so that no emulation prevention byte shifts the payload.
std::vector<std::uint8_t> VpsWithTimeScaleEndingAt(std::size_t timeScaleEnd) {
    BitWriter w;
    w.U(32, 0x0C01FFFF); // ids, flags, one sub-layer, reserved 0xffff
    w.U(64, ~std::uint64_t{0}).U(24, ~std::uint64_t{0}).U(8, 0xFF); // profile_tier_level
    w.Flag(true).Ue(0).Ue(0).Ue(0);                                 // sub-layer ordering
    const std::size_t layerSets = (timeScaleEnd - w.BitCount() - 6 - 19 - 65) / 2;
    w.U(6, 1).Ue(layerSets); // vps_max_layer_id 1; 19 bits for 511..1022
    for (std::size_t i = 0; i < 2 * layerSets; ++i) {
        w.Flag(true);
    }
    w.Flag(true).U(32, 0x01010101).U(32, 0x32323232); // 50 pictures per second
    EXPECT_EQ(w.BitCount(), timeScaleEnd);
    w.Flag(false).Ue(0).Flag(false).TrailingBits();
    std::vector<std::uint8_t> unit = {0x00, 0x00, 0x01, 0x40, 0x01};
    unit.insert(unit.end(), w.Bytes().begin(), w.Bytes().end());
    return unit;
}

TEST(ParameterSetsTest, ReadsTheFirst256BytesFromAStartCode) {
    // 256 bytes = start code, two header bytes and 251 payload bytes (2008 bits).
    HevcSequenceInfo info;
    Parse(VpsWithTimeScaleEndingAt(2008), info);
    EXPECT_DOUBLE_EQ(info.pictureRate, 50.0);
    // Two bits further the last bits of vps_time_scale are outside: it reads short.
    Parse(VpsWithTimeScaleEndingAt(2010), info);
    EXPECT_DOUBLE_EQ(info.pictureRate, double{0x32323232 >> 2} / 0x01010101);
}

// What ffprobe reports: the displayed and coded size, the sample aspect ratio and the rate.
struct ProbedStream {
    std::uint32_t width, height, codedWidth, codedHeight, sarWidth, sarHeight;
    double rate;
};

struct RealStream {
    const char* name;
    friend void PrintTo(const RealStream& c, std::ostream* os) { *os << c.name; }
    std::span<const std::uint8_t> run;
    ProbedStream expected;
};

class ParameterSetsRealStreamTest : public testing::TestWithParam<RealStream> {};

TEST_P(ParameterSetsRealStreamTest, MatchesWhatFfprobeReports) {
    HevcSequenceInfo info;
    ASSERT_EQ(Parse(GetParam().run, info), kHevcOk);
    const ProbedStream& expected = GetParam().expected;
    EXPECT_EQ(info.pictureWidth, expected.codedWidth);
    EXPECT_EQ(info.pictureHeight, expected.codedHeight);
    EXPECT_EQ(info.pictureWidth - info.cropLeft - info.cropRight, expected.width);
    EXPECT_EQ(info.pictureHeight - info.cropTop - info.cropBottom, expected.height);
    EXPECT_EQ(info.sarWidth, expected.sarWidth);
    EXPECT_EQ(info.sarHeight, expected.sarHeight);
    EXPECT_TRUE(info.timingPresent);
    EXPECT_DOUBLE_EQ(info.pictureRate, expected.rate);
    EXPECT_EQ(info.minCodingBlockSize, 8u); // x265's default
}

INSTANTIATE_TEST_SUITE_P(
    X265, ParameterSetsRealStreamTest,
    testing::Values(RealStream{"Cif25", hevctest::kX265Cif25, {352, 288, 352, 288, 1, 1, 25.0}},
                    RealStream{"Wxga2997Sar5To4",
                               hevctest::kX265Wxga2997,
                               {1366, 768, 1368, 768, 5, 4, 30000.0 / 1001.0}},
                    // SAR 4:3 as the predefined aspect_ratio_idc 14, 24 fps from the SPS VUI alone.
                    RealStream{"Hd444PredefinedSar",
                               hevctest::kX265Hd444Sar43,
                               {1920, 1080, 1920, 1080, 4, 3, 24.0}}),
    [](const testing::TestParamInfo<RealStream>& info) { return info.param.name; });

TEST(ParameterSetsTest, EveryPrefixOfARealRunIsSafe) {
    const std::span<const std::uint8_t> run = hevctest::kX265Cif25;
    for (std::size_t size = 0; size <= run.size(); ++size) {
        HevcSequenceInfo info;
        const std::int32_t result = Parse(run.first(size), info);
        // The PPS counts once its first header byte is in.
        EXPECT_EQ(result == kHevcOk, size > hevctest::kX265Cif25PpsOffset + 4) << size;
        if (result == kHevcOk) {
            EXPECT_EQ(info.pictureWidth, 352u);
            EXPECT_EQ(info.pictureHeight, 288u);
        }
    }
}

std::vector<std::uint8_t> Filled(std::size_t size, std::uint8_t value) {
    return std::vector<std::uint8_t>(size, value);
}

TEST(ParameterSetsTest, HostileRunsEndWithoutResult) {
    HevcSequenceInfo info;
    EXPECT_EQ(Parse(Filled(1 << 16, 0xFF), info), kHevcFail);
    EXPECT_EQ(Parse(Filled(1 << 16, 0x00), info), kHevcFail);
    EXPECT_EQ(info.pictureWidth, 0u);
}

TEST(ParameterSetsTest, SpsOfAllOnesOrAllZerosIsSafe) {
    for (const std::uint8_t fill : {std::uint8_t{0xFF}, std::uint8_t{0x00}, std::uint8_t{0x55}}) {
        SCOPED_TRACE(::testing::Message() << int{fill});
        std::vector<std::uint8_t> run = {0x00, 0x00, 0x01, 0x42, 0x01};
        const std::vector<std::uint8_t> body = Filled(300, fill);
        run.insert(run.end(), body.begin(), body.end());
        run.insert(run.end(), {0x00, 0x00, 0x01, 0x44, 0x01});
        HevcSequenceInfo info;
        EXPECT_EQ(Parse(run, info), kHevcOk) << int{fill};
    }
}

// Units of every parameter-set type with random payloads, many of which drive the parsers into
// their bounds; the sanitizer builds check that none of them reads or computes out of range.
TEST(ParameterSetsTest, RandomPayloadsAreSafe) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::uint8_t> run;
        for (const nal::HevcUnitType type : {nal::HevcUnitType::kVps, nal::HevcUnitType::kSps}) {
            std::vector<std::uint8_t> payload(static_cast<std::size_t>(byte(random)) + 1);
            for (std::uint8_t& value : payload) {
                value = static_cast<std::uint8_t>(byte(random));
            }
            // Keep the profile_tier_level sizes small so that the later syntax is reached.
            payload[0] &= type == nal::HevcUnitType::kSps ? 0xF1 : 0xFF;
            const std::vector<std::uint8_t> unit = NalUnit(type, payload);
            run.insert(run.end(), unit.begin(), unit.end());
        }
        const std::vector<std::uint8_t> pps = Pps();
        run.insert(run.end(), pps.begin(), pps.end());
        HevcSequenceInfo info;
        EXPECT_EQ(Parse(run, info), kHevcOk);
    }
}

} // namespace
