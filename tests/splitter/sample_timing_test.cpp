// Sample times: the rate, preroll, and moving times to the segment start.
#include "splitter/sample_timing.h"

#include "splitter/reference_time.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Checks the time arithmetic for samples with tables of cases: division by the playback rate, the
// preroll test, and the shift of times to a segment's start. The last two meet in the sign of a
// start time: a packet before the segment start comes out negative, and a negative start means
// preroll. Because kNoTime means that there is no time, results that overflow stop at kMinTime or
// kMaxTime and do not land on it. The segment start that one re-basing returns is the input for
// the next, which the last test follows through two calls.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(SampleTimingTest, RateDividesAndTruncatesTowardZero) {
    struct Case {
        REFERENCE_TIME time;
        double rate;
        REFERENCE_TIME expected;
    };
    // -1 / 2 is -0.5 and truncates to 0; rounding down would give -1 and turn the sample into
    // preroll. An infinite rate gives 0, while 0 / 0 is not a number, so that time passes through
    // unchanged.
    const Case cases[] = {
        {10'000'000, 2.0, 5'000'000},
        {10'000'001, 2.0, 5'000'000},
        {-10'000'001, 2.0, -5'000'000},
        {-1, 2.0, 0},
        {7, 1.0, 7},
        {3, 0.5, 6},
        {5, kInfinity, 0},
        // Saturated: no undefined conversion, and a present time never becomes kNoTime.
        {kMaxTime, 0.5, kMaxTime},
        {kMinTime, 0.5, kMinTime},
        {kMinTime, 1.0, kMinTime},
        // At rate 1 the time still goes through a double: beyond 2^53 it rounds.
        {(REFERENCE_TIME{1} << 53) + 1, 1.0, REFERENCE_TIME{1} << 53},
        {-(REFERENCE_TIME{1} << 53) - 1, 1.0, -(REFERENCE_TIME{1} << 53)},
        {REFERENCE_TIME{1} << 53, 1.0, REFERENCE_TIME{1} << 53},
        {kMaxTime - 1, 1.0, kMaxTime},
        {1, 1e-300, kMaxTime},
        {-1, 1e-300, kMinTime},
        // A rate that yields no number leaves the time as it is.
        {42, kNaN, 42},
        {0, 0.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.time << " / " << c.rate);
        EXPECT_EQ(ScaleTimeByRate(c.time, c.rate), c.expected) << c.time << " / " << c.rate;
    }
}

TEST(SampleTimingTest, PrerollExactlyForPresentNegativeStarts) {
    EXPECT_TRUE(IsPrerollTime(-4'000'000));
    EXPECT_TRUE(IsPrerollTime(-1));
    EXPECT_TRUE(IsPrerollTime(kMinTime));
    EXPECT_FALSE(IsPrerollTime(0));
    // As a number kNoTime is negative too, so a bare test for less than zero would mark untimed
    // packets as preroll.
    EXPECT_FALSE(IsPrerollTime(kNoTime));
}

TEST(SampleTimingSegmentRebaseTest, MovesTimesToTheSegmentAndHonoursTheKeyframeSeek) {
    struct Case {
        const char* name;
        REFERENCE_TIME start;
        REFERENCE_TIME stop;
        REFERENCE_TIME segmentStart;
        bool keyframeSeek;
        SegmentTimes expected;
    };
    // Without the switch, 18'000'000 - 20'000'000 gives -2'000'000 and the segment stays. With it,
    // a start before the segment moves the segment back to 18'000'000 and sets both times to 0, so
    // the packet's length is lost: 92'000'000 to 92'400'000 also becomes 0 and 0. A keyframe
    // exactly at the segment start takes the ordinary path.
    const Case cases[] = {
        {"plain re-basing",
         25'000'000,
         25'000'001,
         20'000'000,
         false,
         {5'000'000, 5'000'001, 20'000'000}},
        {"before the start without the switch: preroll",
         18'000'000,
         18'000'001,
         20'000'000,
         false,
         {-2'000'000, -1'999'999, 20'000'000}},
        {"keyframe before the start moves the segment",
         18'000'000,
         18'000'001,
         20'000'000,
         true,
         {0, 0, 18'000'000}},
        {"keyframe after the start is re-based",
         21'000'000,
         21'000'001,
         20'000'000,
         true,
         {1'000'000, 1'000'001, 20'000'000}},
        {"keyframe at the start is re-based",
         20'000'000,
         20'000'001,
         20'000'000,
         true,
         {0, 1, 20'000'000}},
        {"92 s before 100 s", 92'000'000, 92'400'000, 100'000'000, true, {0, 0, 92'000'000}},
        {"105 s after 100 s",
         105'000'000,
         105'400'000,
         100'000'000,
         true,
         {5'000'000, 5'400'000, 100'000'000}},
        {"saturates high", kMaxTime - 1, kMaxTime, -10, false, {kMaxTime, kMaxTime, -10}},
        {"saturates low, never to kNoTime",
         -10,
         -9,
         kMaxTime,
         false,
         {kMinTime, kMinTime, kMaxTime}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name);
        const SegmentTimes result =
            RebaseOnSegment(c.start, c.stop, c.segmentStart, c.keyframeSeek);
        EXPECT_EQ(result.startTime, c.expected.startTime) << c.name;
        EXPECT_EQ(result.stopTime, c.expected.stopTime) << c.name;
        EXPECT_EQ(result.segmentStart, c.expected.segmentStart) << c.name;
    }
}

TEST(SampleTimingSegmentRebaseTest, FollowingPacketsUseTheMovedSegmentStart) {
    const SegmentTimes first = RebaseOnSegment(18'000'000, 18'000'001, 20'000'000, true);
    // The first call moved the segment start to 18'000'000, so this packet lands at 400'000.
    // Against the old start of 20'000'000 it would come out at -1'600'000, as preroll.
    const SegmentTimes next = RebaseOnSegment(18'400'000, 18'400'001, first.segmentStart, false);
    EXPECT_EQ(next.startTime, 400'000);
    EXPECT_EQ(next.stopTime, 400'001);
}

} // namespace
