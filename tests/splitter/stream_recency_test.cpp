// How long each stream has gone without a packet, in file time.
#include "splitter/stream_recency.h"

#include <gtest/gtest.h>

namespace {

// Checks that a stream's silence is the newest packet's file time minus that stream's own last
// time, never below zero. Streams are told apart by address: the key variables all hold 0.
TEST(StreamRecencyTest, SilenceIsFileTimeSinceTheStreamsLastPacketOrTheCyclesFirst) {
    const int audio = 0;
    const int video = 0;
    StreamRecency recency;
    recency.Restart(2);
    EXPECT_EQ(recency.Silence(&audio), 0) << "no packet yet";
    recency.Record(&video, 20'000'000);
    recency.Record(&video, 80'000'000);
    EXPECT_EQ(recency.Silence(&video), 0);
    EXPECT_EQ(recency.Silence(&audio), 60'000'000) << "not begun: from the cycle's first packet";
    recency.Record(&audio, 85'000'000);
    recency.Record(&video, 150'000'000);
    EXPECT_EQ(recency.Silence(&audio), 65'000'000);
    recency.Record(&video, 10'000'000);
    // 10'000'000 - 85'000'000 would be negative, so it is reported as 0.
    EXPECT_EQ(recency.Silence(&audio), 0) << "the file's time went backwards";
    recency.Restart(2);
    recency.Record(&video, 500'000'000);
    EXPECT_EQ(recency.Silence(&audio), 0) << "a new cycle forgets the old one";
}

TEST(StreamRecencyTest, StreamsBeyondTheReserveCountFromTheCyclesFirstPacket) {
    const int first = 0;
    const int second = 0;
    StreamRecency recency;
    recency.Restart(1);
    recency.Record(&first, 0);
    recency.Record(&second, 30'000'000); // not recorded
    // The second stream has no slot, so its own packet moves the newest time but not its starting
    // point: 30'000'000 - 0.
    EXPECT_EQ(recency.Silence(&second), 30'000'000);
    EXPECT_EQ(recency.Silence(&first), 30'000'000);
}

} // namespace
