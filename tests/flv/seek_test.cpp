// Seeking in FLV files: through the index, along previous tag sizes, and by forward windows.
#include "platform/sdk/reference_time_units.h"
#include "tests/flv/flv_files.h"
#include "tests/flv/flv_graph.h"

#include <gtest/gtest.h>

namespace {

using flvfiles::WithUnreliableSizes;
using flvtest::Bytes;
using flvtest::FlvBuilder;

struct FirstSamples {
    ReceivedSample video;
    ReceivedSample audio;
    std::size_t videoCount = 0;
};

// Plays `file` from `target` (a seek recorded while stopped) and returns the first samples.
FirstSamples PlayFrom(const Bytes& file, REFERENCE_TIME target, bool keyframeSeek = false) {
    FlvGraph g(file);
    g.PlayFrom(target, keyframeSeek);
    FirstSamples first;
    const auto video = g.Stream("Video").samples;
    const auto audio = g.Stream("Audio").samples;
    EXPECT_FALSE(video.empty());
    first.videoCount = video.size();
    if (!video.empty()) {
        first.video = video.front();
    }
    if (!audio.empty()) {
        first.audio = audio.front();
    }
    return first;
}

flvfiles::AvFile LongFile() {
    flvfiles::AvFile plan;
    plan.frames = 250; // 10 s, keyframes every 400 ms
    plan.metadata = true;
    return plan;
}

TEST(SeekTest, ThroughTheKeyframeIndex) {
    flvfiles::AvFile plan = LongFile();
    plan.keyframeIndex = true;
    const Bytes file = flvfiles::AvcAac(plan);
    struct Case {
        REFERENCE_TIME target;
        REFERENCE_TIME keyframe;
    };
    for (const Case& c : {Case{7000 * kReferenceTimePerMs, 6800 * kReferenceTimePerMs},
                          Case{6800 * kReferenceTimePerMs, 6800 * kReferenceTimePerMs},
                          Case{60000 * kReferenceTimePerMs, 9600 * kReferenceTimePerMs}}) {
        // The index seek spends the keyframe switch: the segment keeps the target.
        for (const bool keyframeSeek : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << "target " << c.target << (keyframeSeek ? ", keyframe seek" : ""));
            const auto first = PlayFrom(file, c.target, keyframeSeek);
            EXPECT_TRUE(first.video.syncPoint);
            // Delivered relative to the segment start, as preroll when before it.
            EXPECT_EQ(first.video.start, c.keyframe - c.target);
            EXPECT_EQ(first.video.preroll, c.keyframe < c.target);
        }
    }
}

TEST(SeekTest, BackwardAlongReliablePreviousTagSizes) {
    const Bytes file = flvfiles::AvcAac(LongFile());
    for (REFERENCE_TIME target :
         {7000 * kReferenceTimePerMs, 3300 * kReferenceTimePerMs, 9990 * kReferenceTimePerMs}) {
        SCOPED_TRACE(::testing::Message() << target);
        const auto first = PlayFrom(file, target);
        const REFERENCE_TIME keyframe =
            target / (400 * kReferenceTimePerMs) * (400 * kReferenceTimePerMs);
        EXPECT_TRUE(first.video.syncPoint) << target;
        EXPECT_EQ(first.video.start, keyframe - target) << target;
    }
}

TEST(SeekTest, ForwardWindowsWhenPreviousTagSizesAreUnreliable) {
    const Bytes file = WithUnreliableSizes(flvfiles::AvcAac(LongFile()));
    {
        FlvGraph g(file);
        ASSERT_EQ(g.Connect(), S_OK);
        ASSERT_TRUE(g.Splitter().PrevTagSizeUnreliable());
    }
    const auto first = PlayFrom(file, 7000 * kReferenceTimePerMs);
    EXPECT_TRUE(first.video.syncPoint);
    EXPECT_EQ(first.video.start, -200 * kReferenceTimePerMs); // the keyframe at 6.8 s
}

TEST(SeekTest, TargetsAfterTheLastTagStartAtTheLastKeyframe) {
    flvfiles::AvFile ended = LongFile();
    ended.endOfSequence = true; // last, at the time of the last frame (9.96 s)
    const Bytes plain = flvfiles::AvcAac(LongFile());
    const Bytes withEnd = flvfiles::AvcAac(ended);
    const struct {
        const char* name;
        Bytes file;
    } files[] = {{"plain", plain},
                 {"end of sequence", withEnd},
                 {"plain, unreliable sizes", WithUnreliableSizes(plain)},
                 {"end of sequence, unreliable sizes", WithUnreliableSizes(withEnd)}};
    constexpr REFERENCE_TIME kLastKeyframe = 9600 * kReferenceTimePerMs;
    for (const auto& f : files) {
        // Past the last tag but within the duration, past the duration, and far past it.
        for (REFERENCE_TIME target : {9990 * kReferenceTimePerMs, 12000 * kReferenceTimePerMs,
                                      25000 * kReferenceTimePerMs, 1000000 * kReferenceTimePerMs}) {
            const auto first = PlayFrom(f.file, target);
            const auto where = ::testing::Message() << f.name << ", target " << target;
            EXPECT_TRUE(first.video.syncPoint) << where;
            EXPECT_EQ(first.video.start, kLastKeyframe - target) << where;
            EXPECT_EQ(first.videoCount, 10u) << where; // 9.6 s to 9.96 s
        }
    }
}

TEST(SeekTest, EndOfSequenceTagIsNoKeyframeForAKeyframeSeek) {
    flvfiles::AvFile ended = LongFile();
    ended.endOfSequence = true;
    const Bytes file = flvfiles::AvcAac(ended);
    // The window of 2 s before the target holds the end-of-sequence tag and no keyframe.
    for (const Bytes& variant : {file, WithUnreliableSizes(file)}) {
        const auto first = PlayFrom(variant, 11800 * kReferenceTimePerMs, true);
        EXPECT_TRUE(first.video.syncPoint);
        EXPECT_EQ(first.video.data, flvfiles::AvcFrame(240, true)); // the keyframe at 9.6 s
        EXPECT_EQ(first.videoCount, 10u);
    }
}

TEST(SeekTest, KeyframeSeekStartsTheSegmentAtAKeyframeNearTheTarget) {
    const auto first = PlayFrom(flvfiles::AvcAac(LongFile()), 7000 * kReferenceTimePerMs, true);
    EXPECT_TRUE(first.video.syncPoint);
    EXPECT_EQ(first.video.start, 0); // the segment was moved to the keyframe
    EXPECT_FALSE(first.video.preroll);
}

TEST(SeekTest, BackwardScanEndsWhateverThePreviousTagSizesSay) {
    // Reliable sizes for the first 100 tags, then sizes that point nowhere useful.
    FlvBuilder b;
    b.Script("onMetaData", {{"duration", flvtest::amf::Number(20)}});
    b.Video(0, kFlvFrameKey, kFlvCodecVp6, Bytes{0, 0, 0, 0, 0, 15, 20, 0, 0, 0});
    for (int i = 1; i < 200; ++i) {
        if (i > 110) {
            b.OverrideNextPreviousTagSize(i % 2 ? 0 : 0xFFFFFFF0);
        }
        b.Video(100 * i, kFlvFrameInter, kFlvCodecVp6, Bytes(30, 0x22));
    }
    FlvGraph g(b.Build());
    ASSERT_EQ(g.Connect(), S_OK);
    ASSERT_FALSE(g.Splitter().PrevTagSizeUnreliable());
    ASSERT_EQ(g.Seek(15000 * kReferenceTimePerMs), S_OK);
    ASSERT_TRUE(g.PlayToEnd()); // the scan gave up and started at the data
    EXPECT_FALSE(g.Stream("Video").samples.empty());
}

TEST(SeekTest, SeeksWhilePlayingRestartDelivery) {
    flvfiles::AvFile plan = LongFile();
    plan.keyframeIndex = true;
    FlvGraph g(flvfiles::AvcAac(plan));
    ASSERT_EQ(g.Connect(), S_OK);
    ASSERT_EQ(g.Run(), S_OK);
    ASSERT_TRUE(g.WaitForEndOfStream());
    for (REFERENCE_TIME target :
         {2000 * kReferenceTimePerMs, 5000 * kReferenceTimePerMs, 100 * kReferenceTimePerMs}) {
        SCOPED_TRACE(::testing::Message() << target);
        g.ClearSamples();
        ASSERT_EQ(g.Seek(target), S_OK);
        ASSERT_TRUE(g.WaitForEndOfStream());
        const auto video = g.Stream("Video");
        ASSERT_FALSE(video.samples.empty());
        EXPECT_TRUE(video.samples.front().discontinuity);
        EXPECT_EQ(video.segmentStarts.front(), target);
    }
    g.Stop();
}

} // namespace
