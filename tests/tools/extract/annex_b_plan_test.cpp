// Annex B of the samples the splitter leaves length-prefixed (VVC, and H.264 and HEVC of
// the tracks its start-code settings do not reach): the parameter sets first, each unit
// behind a start code, new sets after a format change, and samples whose lengths run past
// their end refused with a reason. VVC at the byte level only: Debian has no VVC codec.
#include "flv/enhanced_flv_format.h"
#include "flv/enhanced_video_media_type.h"
#include "tests/hevc/x265_parameter_sets.h"
#include "tests/support/byte_writer.h"
#include "tests/support/flv_builder.h"
#include "tests/tools/support/flvsplit_fixture.h"
#include "tools/extract/elementary_stream_writer.h"
#include "tools/extract/start_code_form.h"
#include "tools/extract/vvc_parameter_sets.h"

#include <gtest/gtest.h>

namespace {

using flvtest::Bytes;
using flvtest::Concat;

const Bytes kStartCode = {0, 0, 0, 1};

// A VVCDecoderConfigurationRecord written by hand from ISO/IEC 14496-15 11.2.4.2: 2-byte
// lengths; PTL present with three sublayers (one sublayer level given) and a sub-profile;
// an SPS array and a DCI array, which has no unit count.
const Bytes kVvcSps = {0x00, 0x79, 0x01};
const Bytes kVvcDci = {0x00, 0x69};
const Bytes kVvcRecord = {
    0xFB, 0x00, 0x31, 0x1F,                         // length size 2, PTL; 3 sublayers; bit depth
    0x01, 0x02, 0x33, 0x80,                         // 1 constraint byte, profile, level, constraint
    0x80, 0x30,                                     // sublayer level present for one, its level
    0x01, 0xAA, 0xBB, 0xCC, 0xDD,                   // one sub-profile
    0x07, 0x80, 0x04, 0x38, 0x00, 0x00,             // 1920x1080, frame rate
    0x02,                                           // two arrays
    0x8F, 0x00, 0x01, 0x00, 0x03, 0x00, 0x79, 0x01, // SPS: one unit of 3 bytes
    0x0D, 0x00, 0x02, 0x00, 0x69,                   // DCI: its one unit of 2 bytes
};

TEST(AnnexBPlanVvcTest, ParameterSetsFromTheRecordArrays) {
    const std::optional<VvcStreamSetup> setup = ReadVvcStreamSetup(kVvcRecord);
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->nalLengthSize, 2u);
    EXPECT_EQ(setup->parameterSets, Concat({kStartCode, kVvcSps, kStartCode, kVvcDci}));
    // Without PTL and arrays: nothing to send first.
    const std::optional<VvcStreamSetup> bare = ReadVvcStreamSetup(Bytes{0xFE, 0x00});
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->nalLengthSize, 4u);
    EXPECT_TRUE(bare->parameterSets.empty());
    // Every record cut short, and the reserved length size of 3 bytes, are refused.
    for (std::size_t size = 0; size < kVvcRecord.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(ReadVvcStreamSetup(std::span(kVvcRecord).first(size)));
    }
    EXPECT_FALSE(ReadVvcStreamSetup(Bytes{0xFD, 0x00}));
}

TEST(AnnexBPlanStartCodeTest, LengthPrefixedUnitsInStartCodeForm) {
    const struct {
        Bytes data;
        std::size_t lengthSize;
        std::optional<Bytes> expected;
    } cases[] = {
        {{0, 2, 0xA, 0xB, 0, 1, 0xC}, 2, Bytes{0, 0, 0, 1, 0xA, 0xB, 0, 0, 0, 1, 0xC}},
        {{1, 0xA, 0, 2, 0xB, 0xC},
         1,
         Bytes{0, 0, 0, 1, 0xA, 0, 0, 0, 1, 0xB, 0xC}}, // empty left out
        {{}, 4, Bytes{}},
        {{0, 0, 0, 9, 1, 2}, 4, std::nullopt}, // runs past the end
        {{0, 0}, 4, std::nullopt},             // a length field cut short
        {{1, 0xA}, 0, std::nullopt},
        {{1, 0xA}, 5, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << &c - &cases[0]);
        EXPECT_EQ(StartCodeForm(c.data, c.lengthSize), c.expected);
    }
}

CMediaType VideoType(std::uint32_t fourcc, const Bytes& record) {
    EnhancedVideoInput input;
    input.fourcc = fourcc;
    input.sequenceStart = record;
    NalStreamConfig config;
    CMediaType type;
    EXPECT_EQ(BuildEnhancedVideoType(input, config, type), StreamVerdict::kOffered);
    return type;
}

class AnnexBPlanTest : public FlvsplitTest {
protected:
    // What the writer of `plan` makes of the samples, with `change` before the second.
    std::string Write(const StreamPlan& plan, const std::vector<Bytes>& samples,
                      const CMediaType* change, std::string& reason) {
        OutputFile file;
        const std::filesystem::path path = Scratch("out." + plan.extension);
        EXPECT_TRUE(file.Create(path, reason)) << reason;
        ElementaryStreamWriter writer(plan, file);
        EXPECT_TRUE(writer.Start());
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (i == 1 && change) {
                writer.ChangeFormat(*change);
            }
            writer.Sample(samples[i]);
        }
        if (!writer.Finish(reason) || !file.Commit(reason)) {
            return {};
        }
        return ReadFile(path);
    }
};

TEST_F(AnnexBPlanTest, LengthPrefixedTracksGoOutInStartCodeForm) {
    const std::vector<Bytes> hevcUnits = flvtest::SplitStartCodes(hevctest::kX265Cif25);
    ASSERT_EQ(hevcUnits.size(), 3u);
    const Bytes hevcSets =
        Concat({kStartCode, hevcUnits[0], kStartCode, hevcUnits[1], kStartCode, hevcUnits[2]});
    const Bytes hvcC = flvtest::HevcDecoderConfig({hevcUnits[0]}, {hevcUnits[1]}, {hevcUnits[2]});
    const Bytes sps = {0x67, 0x42, 0xC0, 0x1E, 0xDA, 0x02, 0x80, 0xBF, 0xE5, 0x84};
    const Bytes pps = {0x68, 0xCE, 0x38, 0x80};
    const Bytes avcC = flvtest::AvcDecoderConfig({sps}, {pps});
    const Bytes slice = {0x65, 0x88, 0x84};
    const struct {
        const char* name;
        std::uint32_t fourcc;
        const Bytes& record;
        const char* extension;
        Bytes sets;
        Bytes sample; // one unit of `slice` behind its length field
    } cases[] = {
        {"hvc1", kFourccHvc1, hvcC, "hevc", hevcSets, Concat({{0, 0, 0, 3}, slice})},
        {"avc1", kFourccAvc1, avcC, "h264", Concat({kStartCode, sps, kStartCode, pps}),
         Concat({{0, 0, 0, 3}, slice})},
        {"vvc1", kFourccVvc1, kVvcRecord, "vvc", Concat({kStartCode, kVvcSps, kStartCode, kVvcDci}),
         Concat({{0, 3}, slice})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CMediaType type = VideoType(c.fourcc, c.record);
        const StreamPlan plan = PlanStream(type, false);
        ASSERT_EQ(plan.kind, StreamKind::kAnnexB);
        EXPECT_EQ(plan.extension, c.extension);
        std::string reason;
        // A new SequenceStart sends its sets again before the next sample.
        const std::string written = Write(plan, {c.sample, c.sample}, &type, reason);
        const Bytes unit = Concat({kStartCode, slice});
        const Bytes expected = Concat({c.sets, unit, c.sets, unit});
        EXPECT_EQ(Bytes(written.begin(), written.end()), expected) << reason;
        // Lengths that run past the sample: a clear reason, no file.
        EXPECT_EQ(Write(plan, {Bytes{0, 0, 0x10, 0}}, nullptr, reason), "");
        EXPECT_EQ(reason, "a sample of 4 bytes has NAL unit lengths that run past its end");
    }
    // The main video track's HEVC comes in start-code form from the splitter.
    const StreamPlan main = PlanStream(VideoType(kFourccHvc1, hvcC), true);
    EXPECT_EQ(main.nalLengthSize, 0u);
    EXPECT_EQ(main.parameterSets, hevcSets);
}

} // namespace
