// Seek requests: targets from the positioning bits and merging of repeated requests.
#include "splitter/seek_request.h"

#include "platform/sdk/dshow_interfaces.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace {

constexpr DWORD kNo = AM_SEEKING_NoPositioning;
constexpr DWORD kAbs = AM_SEEKING_AbsolutePositioning;
constexpr DWORD kRel = AM_SEEKING_RelativePositioning;
constexpr DWORD kInc = AM_SEEKING_IncrementalPositioning;
constexpr LONGLONG kMax = std::numeric_limits<LONGLONG>::max();
constexpr LONGLONG kMin = std::numeric_limits<LONGLONG>::min();

// An empty optional is handed to Evaluate as a null pointer, so a row can tell a missing value
// from a zero one. The last two fields are compared just for rows with carryOut set; in the other
// rows their zeros mean nothing.
struct Case {
    const char* name;
    REFERENCE_TIME currentPosition;
    REFERENCE_TIME segmentStop;
    std::optional<LONGLONG> current;
    DWORD currentFlags;
    std::optional<LONGLONG> stop;
    DWORD stopFlags;
    bool carryOut;
    REFERENCE_TIME target;
    REFERENCE_TIME targetStop;
};

// Start is worked out before stop. In the row with both, 50'000'000 + 10'000'000 gives 60'000'000,
// and the incremental stop adds 20'000'000 to that for 80'000'000; the old stop of 90'000'000
// plays no part. A relative stop does build on the old one: 900 - 100 = 800. Sums past either end
// of the range clamp, so kMax - 5 + 100 stays at kMax.
const Case kCases[] = {
    {"no values", 0, 100, {}, kAbs, {}, kAbs, false, 0, 0},
    {"no positioning bits", 0, 100, 5, kNo, 7, kNo, false, 0, 0},
    {"only return-time and keyframe bits", 0, 100, 5,
     AM_SEEKING_ReturnTime | AM_SEEKING_SeekToKeyFrame, 7,
     AM_SEEKING_ReturnTime | AM_SEEKING_SeekToKeyFrame, false, 0, 0},
    {"absolute to where it is already", 40, 100, 40, kAbs, 100, kAbs, false, 0, 0},
    {"absolute start keeps the stop", 0, 100, 30, kAbs, {}, kNo, true, 30, 100},
    {"other flag bits are ignored",
     0,
     100,
     30,
     kAbs | AM_SEEKING_SeekToKeyFrame | AM_SEEKING_ReturnTime | AM_SEEKING_NoFlush,
     {},
     kNo,
     true,
     30,
     100},
    {"relative start, incremental stop from the new start", 50'000'000, 90'000'000, 10'000'000,
     kRel, 20'000'000, kInc, true, 60'000'000, 80'000'000},
    {"incremental start acts as relative", 50, 900, 10, kInc, {}, kNo, true, 60, 900},
    {"relative stop counts from the segment stop", 50, 900, {}, kNo, -100, kRel, true, 50, 800},
    {"absolute stop alone", 50, 900, {}, kNo, 300, kAbs, true, 50, 300},
    {"start flags without a value leave the start", 50, 900, {}, kAbs, 300, kAbs, true, 50, 300},
    {"a start value without positioning is left", 50, 900, 7, kNo, 300, kAbs, true, 50, 300},
    {"relative start saturates high", kMax - 5, 0, 100, kRel, {}, kNo, true, kMax, 0},
    {"relative start saturates low", kMin + 5, 0, -100, kRel, {}, kNo, true, kMin, 0},
    {"incremental stop saturates", 0, 0, kMax, kAbs, kMax, kInc, true, kMax, kMax},
};

// The rows are visited by reference because the row number is the distance of c from the first
// element; a copy would break that subtraction.
TEST(SeekRequestTest, ComputesTargetsFromThePositioningBits) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "row " << &c - &kCases[0]);
        // A new merger for each row keeps a request from being merged with the seek of an earlier
        // row.
        SeekRequestMerger merger;
        const LONGLONG* current = c.current ? &*c.current : nullptr;
        const LONGLONG* stop = c.stop ? &*c.stop : nullptr;
        const SeekDecision decision = merger.Evaluate(
            &merger, current, c.currentFlags, stop, c.stopFlags, c.currentPosition, c.segmentStop);
        EXPECT_EQ(decision.carryOut, c.carryOut) << c.name;
        if (c.carryOut) {
            EXPECT_EQ(decision.target, c.target) << c.name;
            EXPECT_EQ(decision.targetStop, c.targetStop) << c.name;
            EXPECT_EQ(merger.LastSeekStart(), c.target) << c.name;
            EXPECT_EQ(merger.LastSeekStop(), c.targetStop) << c.name;
        } else {
            // kMin is the value a new merger starts with, so finding it here shows that the
            // ignored request was not remembered as a seek.
            EXPECT_EQ(merger.LastSeekStart(), kMin) << c.name << ": an ignored request is no seek";
        }
    }
}

// Callers as the filter sees them: the filter object and its two output pins.
class SeekRequestMergingTest : public ::testing::Test {
protected:
    // Both values are absolute, so start and stop are the targets as given and the outcome depends
    // on the caller and on what was asked before.
    bool Seek(const void* caller, LONGLONG start, LONGLONG stop) {
        return merger.Evaluate(caller, &start, kAbs, &stop, kAbs, currentPosition, segmentStop)
            .carryOut;
    }

    SeekRequestMerger merger;
    // These objects stand for callers by address alone. Their equal values do not matter, but they
    // must remain separate objects.
    const int filter = 0;
    const int videoPin = 0;
    const int audioPin = 0;
    // Elsewhere, so that no request is ignored for asking for the current state.
    REFERENCE_TIME currentPosition = 1;
    REFERENCE_TIME segmentStop = 2;
};

TEST_F(SeekRequestMergingTest, TheSameTargetThroughEveryPinIsCarriedOutOnce) {
    EXPECT_TRUE(Seek(&videoPin, 10'000'000, 30'000'000));
    EXPECT_FALSE(Seek(&audioPin, 10'000'000, 30'000'000));
    EXPECT_FALSE(Seek(&filter, 10'000'000, 30'000'000));
}

// The second video request opens a new seek with a new set of callers, which is why the audio pin
// is merged once more. Its next request is then a repeat of its own and is carried out.
TEST_F(SeekRequestMergingTest, TheSameCallerAskingAgainIsCarriedOutAgain) {
    EXPECT_TRUE(Seek(&videoPin, 10'000'000, 30'000'000));
    EXPECT_FALSE(Seek(&audioPin, 10'000'000, 30'000'000));
    EXPECT_TRUE(Seek(&videoPin, 10'000'000, 30'000'000));
    EXPECT_FALSE(Seek(&audioPin, 10'000'000, 30'000'000)) << "merged into the repeated seek";
    EXPECT_TRUE(Seek(&audioPin, 10'000'000, 30'000'000));
}

// A difference of a single unit in either time is enough. The last audio request is merged
// although that pin had a seek of its own before, since the video pin's newer seek has replaced
// it.
TEST_F(SeekRequestMergingTest, ADifferentTargetOrStopIsANewSeek) {
    EXPECT_TRUE(Seek(&videoPin, 10'000'000, 30'000'000));
    EXPECT_TRUE(Seek(&audioPin, 10'000'001, 30'000'000));
    EXPECT_TRUE(Seek(&videoPin, 10'000'001, 30'000'001));
    EXPECT_FALSE(Seek(&audioPin, 10'000'001, 30'000'001));
}

// The first request matches the initial kMin pair and is merged, yet its caller is noted, so the
// second one counts as a repeat.
TEST_F(SeekRequestMergingTest, TheInitialLastSeekMergesOnlyARequestForTheSmallestTimes) {
    EXPECT_FALSE(Seek(&videoPin, kMin, kMin));
    EXPECT_TRUE(Seek(&videoPin, kMin, kMin)) << "the same caller again";
}

} // namespace
