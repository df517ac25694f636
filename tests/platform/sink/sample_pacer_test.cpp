// When a paced sink hands a sample on: the stream time against the sample's start, at the
// pacing rate, running, standing and restarted, from a wall clock or the graph's clock.
#include "platform/sink/sample_pacer.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Clock = SamplePacer::Clock;
using std::chrono::seconds;

constexpr REFERENCE_TIME kSecond = 10'000'000;
const Clock::time_point t0 = Clock::time_point() + std::chrono::hours(1);
const Clock::time_point kStands = Clock::time_point::max();

TEST(SamplePacerTest, UnpacedEarlyAndUntimelySamplesAreDueAtOnce) {
    SamplePacer pacer;
    EXPECT_EQ(pacer.DueAt(100 * kSecond, t0, std::nullopt), t0) << "not paced";
    for (const double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        pacer.SetRate(bad);
        EXPECT_FALSE(pacer.Paced());
    }
    pacer.SetRate(1.0);
    EXPECT_EQ(pacer.DueAt(-4 * kSecond, t0, std::nullopt), t0) << "preroll";
    EXPECT_EQ(pacer.DueAt(0, t0, std::nullopt), t0);
    EXPECT_EQ(pacer.DueAt(kSecond, t0, std::nullopt), kStands) << "stopped: the time stands";
}

TEST(SamplePacerTest, TheWallStreamTimeRunsAtTheRateStandsWhilePausedAndRestarts) {
    SamplePacer pacer;
    pacer.SetRate(2.0);
    pacer.Run(t0);
    EXPECT_EQ(pacer.DueAt(10 * kSecond, t0, std::nullopt), t0 + seconds(5));
    EXPECT_EQ(pacer.DueAt(4 * kSecond, t0 + seconds(3), std::nullopt), t0 + seconds(3))
        << "late: at once";

    pacer.Pause(t0 + seconds(2)); // stands at 2 s of stream time, 4 s of sample time
    EXPECT_EQ(pacer.DueAt(4 * kSecond, t0 + seconds(9), std::nullopt), t0 + seconds(9));
    EXPECT_EQ(pacer.DueAt(10 * kSecond, t0 + seconds(9), std::nullopt), kStands);
    pacer.Run(t0 + seconds(10));
    EXPECT_EQ(pacer.DueAt(10 * kSecond, t0 + seconds(10), std::nullopt), t0 + seconds(13));

    pacer.Restart(t0 + seconds(20)); // a flush: the next segment starts at 0
    EXPECT_EQ(pacer.DueAt(2 * kSecond, t0 + seconds(20), std::nullopt), t0 + seconds(21));
}

TEST(SamplePacerTest, TheGraphClockGivesTheStreamTimeWhileRunning) {
    SamplePacer pacer;
    pacer.SetRate(1.0);
    pacer.Run(t0);
    EXPECT_EQ(pacer.DueAt(5 * kSecond, t0, 3 * kSecond), t0 + seconds(2));
    EXPECT_EQ(pacer.DueAt(5 * kSecond, t0, 6 * kSecond), t0);
}

} // namespace
