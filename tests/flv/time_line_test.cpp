// One time line: the origin at the first tag with media, seeks, the index and the duration
// counted from it, whatever time the file's tags begin at.
#include "platform/sdk/reference_time_units.h"
#include "tests/flv/flv_files.h"
#include "tests/flv/flv_graph.h"
#include "tests/support/trace_recorder.h"

#include <gtest/gtest.h>

namespace {

using flvfiles::WithUnreliableSizes;
using flvtest::Bytes;
using flvtest::TraceRecorder;

constexpr REFERENCE_TIME kMs = kReferenceTimePerMs;
constexpr std::uint32_t kStartMs = 5'000'000; // a recording that starts at 5000 s

// 10 s of frames from 5000 s, keyframes every 400 ms, the sequence headers at 0 as copied
// timestamps and live recordings have them.
flvfiles::AvFile LateRecording() {
    flvfiles::AvFile plan;
    plan.frames = 251; // the last at 10 s
    plan.startMs = kStartMs;
    plan.headersAtZero = true;
    return plan;
}

TEST(TimeLineTest, TheOriginIsTheFirstTagWithMediaNotTheSequenceHeaders) {
    FlvGraph g(flvfiles::AvcAac(LateRecording()));
    ASSERT_EQ(g.Connect(), S_OK);
    EXPECT_EQ(g.Splitter().FirstTimestamp(), kStartMs);
    ASSERT_TRUE(g.PlayToEnd());
    const auto video = g.Stream("Video").samples;
    const auto audio = g.Stream("Audio").samples;
    ASSERT_FALSE(video.empty());
    ASSERT_FALSE(audio.empty());
    EXPECT_EQ(video.front().start, 0);
    EXPECT_EQ(audio.front().start, 0);
    EXPECT_EQ(video.back().start, 10'000 * kMs);
}

TEST(TimeLineTest, TheTailScanDurationIsTheSpanFromTheOrigin) {
    flvfiles::AvFile plan = LateRecording();
    plan.audio = false;
    FlvGraph g(flvfiles::AvcAac(plan));
    ASSERT_EQ(g.Connect(), S_OK);
    ASSERT_FALSE(g.Splitter().DurationFromMetadata());
    EXPECT_EQ(g.Splitter().Duration(), 10'000 * kMs);
}

TEST(TimeLineTest, SeeksCountFromTheOriginThroughEveryPath) {
    flvfiles::AvFile scanned = LateRecording();
    flvfiles::AvFile absolute = LateRecording();
    absolute.metadata = true;
    absolute.keyframeIndex = true;
    flvfiles::AvFile relative = absolute;
    relative.indexShiftMs = -std::int64_t{kStartMs};
    flvfiles::AvFile wrongTimes = absolute;
    wrongTimes.indexShiftMs = 100'000;
    flvfiles::AvFile wrongPositions = absolute;
    wrongPositions.indexPositionShift = 7; // inside the tags
    const struct {
        const char* name;
        Bytes file;
    } files[] = {
        {"scanned backwards", flvfiles::AvcAac(scanned)},
        {"scanned forwards", WithUnreliableSizes(flvfiles::AvcAac(scanned))},
        {"index in file times", flvfiles::AvcAac(absolute)},
        {"index counted from the first frame", flvfiles::AvcAac(relative)},
        {"index at times of no tag", flvfiles::AvcAac(wrongTimes)},
        {"index at positions of no tag", flvfiles::AvcAac(wrongPositions)},
    };
    // Targets between keyframes, just after one, and past the end.
    const struct {
        REFERENCE_TIME target;
        REFERENCE_TIME keyframe;
    } seeks[] = {{6100 * kMs, 6000 * kMs}, {1650 * kMs, 1600 * kMs}, {60'000 * kMs, 10'000 * kMs}};
    for (const auto& f : files) {
        for (const auto& s : seeks) {
            SCOPED_TRACE(::testing::Message() << f.name << ", target " << s.target);
            FlvGraph g(f.file);
            g.PlayFrom(s.target, false);
            const auto video = g.Stream("Video").samples;
            ASSERT_FALSE(video.empty());
            EXPECT_TRUE(video.front().syncPoint);
            EXPECT_EQ(video.front().start, s.keyframe - s.target);
        }
    }
}

TEST(TimeLineTest, AnIndexThatDoesNotMatchItsFileIsDropped) {
    flvfiles::AvFile plan = LateRecording();
    plan.metadata = true;
    plan.keyframeIndex = true;
    for (const std::int64_t shiftMs :
         {std::int64_t{0}, -std::int64_t{kStartMs}, std::int64_t{3000}}) {
        SCOPED_TRACE(shiftMs);
        plan.indexShiftMs = shiftMs;
        FlvGraph g(flvfiles::AvcAac(plan));
        TraceRecorder trace;
        ASSERT_EQ(g.Connect(), S_OK);
        EXPECT_EQ(trace.Text().find("vtflv: keyframe index: its first entries (5003.000 s at "
                                    "byte") != std::string::npos,
                  shiftMs == 3000)
            << trace.Text();
        // Within 2.5 s of the tags' times either way the index is kept.
        ASSERT_NE(g.Splitter().KeyframeIndex(), nullptr);
        EXPECT_EQ(g.Splitter().KeyframeIndex()->entryCount > 0, shiftMs != 3000);
    }
}

} // namespace
