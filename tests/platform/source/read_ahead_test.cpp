// CReadAhead: the ramp after a jump, probes that ask for nothing, and dense probes that ask
// for the stretch they cover.
#include "platform/source/read_ahead.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr LONGLONG kKiB = 1024;
constexpr LONGLONG kMiB = 1024 * kKiB;
constexpr LONGLONG kFile = 600 * kMiB;

using Range = CReadAhead::Range;

// Reads [from, to) in 2 KiB requests, one after another; the ranges asked for on the way.
std::vector<Range> Stream(CReadAhead& plan, LONGLONG from, LONGLONG to, LONGLONG size = kFile) {
    std::vector<Range> asked;
    for (LONGLONG at = from; at < to; at += 2 * kKiB) {
        if (const auto range = plan.Next(at, 2 * kKiB, size)) {
            asked.push_back(*range);
        }
    }
    return asked;
}

TEST(ReadAheadTest, AStreamAsksForSpansThatDoubleUpToTheLimitAndStayAhead) {
    CReadAhead plan(64 * kKiB, 4 * kMiB);
    const LONGLONG start = 300 * kMiB + 123;
    const std::vector<Range> asked = Stream(plan, start, start + 40 * kMiB);
    ASSERT_GE(asked.size(), 8u);
    // The first read is a probe; the one after it starts the ramp.
    EXPECT_EQ(asked[0].offset, start + 2 * kKiB);
    EXPECT_EQ(asked[0].length, 2 * kKiB + 64 * kKiB);
    for (std::size_t i = 1; i < asked.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(asked[i].offset, asked[i - 1].offset + asked[i - 1].length); // no gap, no overlap
        EXPECT_EQ(asked[i].length, std::min((64 * kKiB) << i, 4 * kMiB));
    }
    // Never more than two spans of the limit ahead of the reading.
    const Range& last = asked.back();
    EXPECT_LE(last.offset + last.length, start + 40 * kMiB + 8 * kMiB);
}

TEST(ReadAheadTest, AShortReadingAsksForLittleMoreThanItReads) {
    CReadAhead plan(64 * kKiB, 4 * kMiB);
    const std::vector<Range> asked = Stream(plan, 0, 3 * kMiB);
    LONGLONG total = 0;
    for (const Range& range : asked) {
        total += range.length;
    }
    // All it reads, and at most one and a half spans of the limit beyond.
    EXPECT_GE(total, 3 * kMiB - 2 * kKiB);
    EXPECT_LE(total, 3 * kMiB + 6 * kMiB);
}

TEST(ReadAheadTest, RangesStayWithinTheFile) {
    CReadAhead plan(64 * kKiB, 4 * kMiB);
    const LONGLONG size = 5 * kMiB + 77;
    for (const Range& range : Stream(plan, 0, size, size)) {
        EXPECT_GT(range.length, 0);
        EXPECT_LE(range.offset + range.length, size);
    }
}

TEST(ReadAheadTest, FewProbesAskForNothingAndLeaveTheRampAsItIs) {
    CReadAhead plan(64 * kKiB, 4 * kMiB);
    static_cast<void>(Stream(plan, 0, 256 * kKiB));
    for (int i = 0; i < CReadAhead::kDenseProbes - 1; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(plan.Next(100 * kMiB + (i * 7919 % 13) * kMiB, 2 * kKiB, kFile));
        // Back to the stream: it goes on without starting again.
        EXPECT_FALSE(plan.Next(256 * kKiB + i * 2 * kKiB, 2 * kKiB, kFile));
    }
}

TEST(ReadAheadTest, DenseProbesAskForTheStretchTheyCover) {
    CReadAhead plan(64 * kKiB, 4 * kMiB);
    // The seek's first read (a probe, far from anything before), then the scan going on.
    const LONGLONG scan = 300 * kMiB;
    EXPECT_FALSE(plan.Next(scan - 2 * kKiB, 2 * kKiB, kFile));
    std::vector<Range> ramp = Stream(plan, scan, scan + 8 * kKiB);
    ASSERT_EQ(ramp.size(), 1u);
    const LONGLONG rampEnd = ramp[0].offset + ramp[0].length;
    std::optional<Range> stretch;
    LONGLONG high = 0;
    int probes = 1;
    for (; probes < CReadAhead::kDenseProbes && !stretch; ++probes) {
        // Scattered over the 16 MiB after the scan, as a resynchronising scan probes.
        const LONGLONG probe = scan + 1 * kMiB + (probes * 7 % 16) * 937 * kKiB;
        high = std::max(high, probe + 2 * kKiB);
        stretch = plan.Next(probe, 2 * kKiB, kFile);
    }
    ASSERT_TRUE(stretch);
    EXPECT_EQ(probes, CReadAhead::kDenseProbes);
    // From the lowest probe, which leaves no gap after the ramp, to the highest.
    EXPECT_LE(stretch->offset, rampEnd);
    EXPECT_EQ(stretch->offset + stretch->length, high);
    // A probe inside it asks for nothing more; one just past it, for what it lacks alone.
    EXPECT_FALSE(plan.Next(scan + 5 * kMiB, 2 * kKiB, kFile));
    const std::optional<Range> past = plan.Next(high + 10 * kKiB, 2 * kKiB, kFile);
    ASSERT_TRUE(past);
    EXPECT_EQ(past->offset, high);
    EXPECT_EQ(past->offset + past->length, high + 12 * kKiB);
}

TEST(ReadAheadTest, AWalkOfHeadersIsAskedForAheadOfItsSteps) {
    CReadAhead plan(64 * kKiB, 4 * kMiB);
    // A header every 85 KiB, each read without the payload after it.
    constexpr LONGLONG kStride = 85 * kKiB;
    std::optional<Range> stretch;
    int step = 0;
    for (; !stretch; ++step) {
        stretch = plan.Next(step * kStride, 2 * kKiB, kFile);
    }
    EXPECT_EQ(step, CReadAhead::kDenseProbes);
    LONGLONG asked = stretch->offset + stretch->length;
    // From here the asked bytes stay a few steps ahead of the walk.
    for (; step < 60; ++step) {
        SCOPED_TRACE(step);
        const LONGLONG at = step * kStride;
        if (const auto more = plan.Next(at, 2 * kKiB, kFile)) {
            EXPECT_EQ(more->offset, asked);
            asked = more->offset + more->length;
            EXPECT_GE(asked, at + 4 * kStride);
        }
        EXPECT_GE(asked, at + 2 * kKiB);
    }
}

TEST(ReadAheadTest, ProbesFarApartNeverAskForTheSpanBetweenThem) {
    CReadAhead plan(64 * kKiB, 4 * kMiB);
    for (int i = 0; i < 4 * CReadAhead::kDenseProbes; ++i) {
        SCOPED_TRACE(i);
        const LONGLONG probe = (i % 2 == 0 ? 10 : 500) * kMiB + i * 4 * kKiB;
        EXPECT_FALSE(plan.Next(probe, 2 * kKiB, kFile));
    }
}

TEST(ReadAheadTest, ResetStartsAgainFromTheNextJump) {
    CReadAhead plan(64 * kKiB, 4 * kMiB);
    static_cast<void>(Stream(plan, 0, 8 * kMiB));
    plan.Reset();
    // Reading that goes on after a reset is new: a probe, then a fresh ramp of the first span.
    EXPECT_FALSE(plan.Next(8 * kMiB, 2 * kKiB, kFile));
    const std::optional<Range> first = plan.Next(8 * kMiB + 2 * kKiB, 2 * kKiB, kFile);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->length, 2 * kKiB + 64 * kKiB);
}

} // namespace
