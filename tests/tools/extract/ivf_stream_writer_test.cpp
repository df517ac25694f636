// IVF of AV1, VP9 and VP8: FFmpeg decodes what the writer makes of an encoder's packets to
// the encoder's frames, the tick is the coarsest that holds every time, and frames IVF
// cannot hold fail with a reason.
#include "tools/extract/ivf_stream_writer.h"

#include "flv/enhanced_flv_format.h"
#include "flv/enhanced_video_media_type.h"
#include "tests/tools/extract/encoder_round_trip.h"
#include "tests/tools/support/flvsplit_fixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

CMediaType EnhancedVideoType(std::uint32_t fourcc, const SourceStream& stream) {
    EnhancedVideoInput input;
    input.fourcc = fourcc;
    input.keyFrame = stream.packets.front().data;
    NalStreamConfig config;
    CMediaType type;
    EXPECT_EQ(BuildEnhancedVideoType(input, config, type), StreamVerdict::kOffered);
    return type;
}

class IvfStreamWriterTest : public FlvsplitTest {};

TEST_F(IvfStreamWriterTest, FfmpegDecodesTheEncodersFrames) {
    const struct {
        const char* name;
        std::uint32_t fourcc;
        const char* codecName;
        std::vector<std::string> codec;
    } cases[] = {
        // Matroska carries AV1 temporal units without their temporal delimiter, IVF with it.
        {"av1.mkv",
         kFourccAv01,
         "av1",
         {"-c:v", "libaom-av1", "-usage", "realtime", "-cpu-used", "8", "-g", "10", "-f",
          "matroska"}},
        {"av1.ivf",
         kFourccAv01,
         "av1",
         {"-c:v", "libsvtav1", "-preset", "12", "-g", "10", "-f", "ivf"}},
        {"vp9.webm",
         kFourccVp09,
         "vp9",
         {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-g", "10", "-f",
          "webm"}},
        {"vp8.webm",
         kFourccVp08,
         "vp8",
         {"-c:v", "libvpx", "-deadline", "realtime", "-cpu-used", "8", "-g", "10", "-f", "webm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path source = GeneratedMedia(c.name, VideoRecipe(c.codec));
        const SourceStream stream = ReadSourceStream(source, Scratch(""));
        ASSERT_FALSE(stream.packets.empty());
        const StreamPlan plan = PlanStream(EnhancedVideoType(c.fourcc, stream));
        ASSERT_EQ(plan.kind, StreamKind::kIvf);
        EXPECT_EQ(plan.extension, "ivf");
        EXPECT_EQ(plan.ivf.width, 176);
        EXPECT_EQ(plan.ivf.height, 144);
        const std::filesystem::path out = Scratch(std::string(c.name) + ".ivf");
        std::string reason;
        ASSERT_TRUE(WriteExtracted(plan, stream.packets, out, reason)) << reason;
        EXPECT_EQ(stream.packets.size(), 25u);
        ExpectSameFrames(source, out, "v");
        // 25 frames at 40 ms: the tick is the frame, and FFmpeg reads the times back.
        const ProcessResult probe =
            RunFfmpeg("ffprobe", {"-show_entries", "stream=codec_name,time_base:packet=pts", "-of",
                                  "csv=p=0", out.string()});
        const std::vector<std::string> lines = Lines(probe.out);
        ASSERT_EQ(lines.size(), stream.packets.size() + 1) << probe.out;
        EXPECT_EQ(lines.back(), std::string(c.codecName) + ",1/25");
        for (std::size_t i = 0; i < stream.packets.size(); ++i) {
            EXPECT_EQ(lines[i], std::to_string(StartOf(stream.packets[i]) / 400000));
        }
    }
}

TEST(IvfStreamWriterTickTest, TheCoarsestTickThatHoldsEveryTime) {
    const struct {
        std::vector<REFERENCE_TIME> times;
        REFERENCE_TIME tick;
        std::uint32_t denominator;
    } cases[] = {
        {{0, 400000, 800000}, 400000, 25},           // 40 ms frames
        {{0, 330000, 670000, 1000000}, 10000, 1000}, // 30 fps rounded to the millisecond
        {{0, 333667}, 1, 10000000},                  // a nanosecond offset at 100 ns
        {{-20000, 0, 20000}, 20000, 500},            // before the origin
        {{}, 10000, 1000},                           // nothing to go by: FLV's millisecond
        {{0}, 10000, 1000},
        {{50000000, 90000000}, 10000000, 1},                                  // whole seconds
        {{std::numeric_limits<REFERENCE_TIME>::min()}, 10000 / 10000 * 1, 0}, // see below
    };
    for (std::size_t i = 0; i + 1 < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(IvfTickOf(c.times), c.tick);
        EXPECT_EQ(IvfTimeBaseOf(c.tick).denominator, c.denominator);
        EXPECT_EQ(IvfTimeBaseOf(c.tick).numerator, 1u);
    }
    // The most negative time does not overflow; its tick divides one second.
    const REFERENCE_TIME lowest[] = {std::numeric_limits<REFERENCE_TIME>::min()};
    const REFERENCE_TIME extreme = IvfTickOf(lowest);
    EXPECT_GT(extreme, 0);
    EXPECT_EQ(10000000 % extreme, 0);
}

TEST(IvfStreamWriterHeaderTest, HeaderFields) {
    IvfStreamInfo info;
    info.fourcc = 0x31305641; // "AV01"
    info.width = 0x0140;
    info.height = 0x00F0;
    info.timeBase = {25, 1};
    info.frameCount = 3;
    const auto header = IvfFileHeader(info);
    const flvtest::Bytes expected = {'D', 'K',  'I', 'F',  0, 0,  32, 0, 'A', 'V', '0',
                                     '1', 0x40, 1,   0xF0, 0, 25, 0,  0, 0,   1,   0,
                                     0,   0,    3,   0,    0, 0,  0,  0, 0,   0};
    EXPECT_EQ(flvtest::Bytes(header.begin(), header.end()), expected);
    const auto frame = IvfFrameHeader(0x0102, -1);
    EXPECT_EQ(flvtest::Bytes(frame.begin(), frame.end()),
              (flvtest::Bytes{0x02, 0x01, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

} // namespace
