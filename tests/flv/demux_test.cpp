// The demux loop: payloads without sub-headers, times, sequence headers and start-code output.
#include "flv/flv_format.h"
#include "platform/sdk/media_guids.h"
#include "platform/sdk/reference_time_units.h"
#include "splitter/private_interfaces.h"
#include "tests/flv/flv_files.h"
#include "tests/flv/flv_graph.h"

#include <gtest/gtest.h>

namespace {

using flvtest::Bytes;
using flvtest::FlvBuilder;

// Each test builds an FLV file in memory, connects a splitter graph over it, plays to the end and
// compares the samples that arrived. The graph has to be connected before a seek or a play, and
// the samples are read once PlayToEnd has returned. Expected starts are tag times counted from the
// file's first timestamp or from the segment, plus the composition offset.
const Bytes kMp3Frame = {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0};

// Uses EXPECT because an ASSERT returns without a value and cannot stand in a function that
// returns one. After a failed connection it still goes on and may hand back too few samples, so
// callers assert the count before they index.
std::vector<ReceivedSample> PlayVideo(const Bytes& file, FlvGraph::Options options = {}) {
    FlvGraph g(file, options);
    EXPECT_EQ(g.Connect(), S_OK);
    EXPECT_TRUE(g.PlayToEnd());
    return g.Stream("Video").samples;
}

// dataSize counts the whole tag body with its leading byte of frame type and codec; payload is
// what must be left once the codec's own sub-header is gone too. VP6 loses 1000 - 998 = 2 bytes,
// VP6 with alpha 5, and Sorenson H.263 just the leading one.
TEST(DemuxTest, PayloadOfEachCodecWithoutItsSubHeaders) {
    struct Case {
        std::uint8_t codec;
        std::size_t dataSize;
        std::size_t payload;
    };
    const Case cases[] = {
        {kFlvCodecVp6, 1000, 998},
        {kFlvCodecVp6Alpha, 1000, 995},
        {kFlvCodecSorensonH263, 100, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << &c - &cases[0]);
        // A key frame the media type builder accepts, then a tag of the given size.
        Bytes key(40, 0);
        if (c.codec == kFlvCodecSorensonH263) {
            key = flvtest::BitWriter().Bits(1, 17).Bits(0, 13).Bits(3, 3).Bits(0, 40).Take();
        } else {
            key[c.codec == kFlvCodecVp6Alpha ? 5 : 2] = 0x00; // intra frame
            key[c.codec == kFlvCodecVp6Alpha ? 9 : 6] = 15;   // 15 x 20 macroblocks
            key[c.codec == kFlvCodecVp6Alpha ? 10 : 7] = 20;
        }
        FlvBuilder b;
        b.Video(0, kFlvFrameKey, c.codec, key);
        b.Video(40, kFlvFrameInter, c.codec, Bytes(c.dataSize - kFlvMediaSubHeaderSize, 0x33));
        b.Video(80, kFlvFrameCommand, c.codec, Bytes(10, 0x00)); // no sample
        const auto samples = PlayVideo(b.Build());
        ASSERT_EQ(samples.size(), 2u) << int{c.codec};
        EXPECT_EQ(samples[1].data.size(), c.payload);
        EXPECT_FALSE(samples[1].syncPoint);
        EXPECT_TRUE(samples[0].syncPoint);
    }
}

TEST(DemuxTest, SequenceHeadersAndEndOfSequenceCarryNoSample) {
    FlvBuilder b;
    b.NalVideo(0, kFlvFrameKey, kFlvCodecAvc, kFlvAvcSequenceHeader, 0,
               flvtest::AvcDecoderConfig({flvfiles::kSps}, {flvfiles::kPps}));
    b.Audio(0, kFlvSoundAac, 3, 1, 1, Bytes{kFlvAacSequenceHeader, 0x12, 0x10});
    // These bytes hold no valid length prefix, yet the 25 of them are expected back, so the
    // default output must neither split nor trim the payload.
    b.NalVideo(0, kFlvFrameKey, kFlvCodecAvc, kFlvAvcNalu, 0, Bytes(25, 0x05));
    b.Audio(0, kFlvSoundAac, 3, 1, 1, flvfiles::kAacFrame);
    b.NalVideo(40, kFlvFrameKey, kFlvCodecAvc, kFlvAvcEndOfSequence, 0, {});
    FlvGraph g(b.Build());
    ASSERT_EQ(g.Connect(), S_OK);
    ASSERT_TRUE(g.PlayToEnd());
    ASSERT_EQ(g.Stream("Video").samples.size(), 1u);
    EXPECT_EQ(g.Stream("Video").samples[0].data.size(), 25u);
    EXPECT_EQ(g.Stream("Audio").samples.size(), 1u);
}

TEST(DemuxTest, MpegAudioTagIsOneSyncSampleOnTrackEight) {
    FlvBuilder b;
    Bytes frame = kMp3Frame;
    frame.resize(417, 0);
    b.Audio(0, kFlvSoundMp3, 3, 1, 1, frame);
    FlvGraph g(b.Build());
    ASSERT_EQ(g.Connect(), S_OK);
    ASSERT_TRUE(g.PlayToEnd());
    const auto audio = g.Stream("Audio");
    ASSERT_EQ(audio.samples.size(), 1u);
    EXPECT_EQ(audio.samples[0].data.size(), 417u);
    EXPECT_TRUE(audio.samples[0].syncPoint);
}

TEST(DemuxTest, TimesFromTheFirstTimestampAndTheCompositionOffset) {
    struct Case {
        std::int32_t compositionMs;
        REFERENCE_TIME firstFrameStart;
    };
    // The first frame's tag time is also the first timestamp, so its start is 1000 + composition -
    // 1000. An offset of 80 ms gives 80 ms; -40 ms gives a negative start, and the sample goes out
    // without a time. The firstFrameStart of the negative case is not compared.
    for (const Case& c : {Case{80, 80 * kReferenceTimePerMs}, Case{-40, 0}, Case{0, 0}}) {
        SCOPED_TRACE(::testing::Message() << "composition " << c.compositionMs << " ms");
        flvfiles::AvFile plan;
        plan.startMs = 1000;
        plan.frames = 3;
        plan.compositionMs = c.compositionMs;
        plan.audio = false;
        const auto samples = PlayVideo(flvfiles::AvcAac(plan));
        ASSERT_EQ(samples.size(), 3u);
        // The first frame at 1000 ms; -40 ms before the first timestamp has no time.
        if (c.compositionMs < 0) {
            EXPECT_FALSE(samples[0].hasTime);
            EXPECT_EQ(samples[1].start, 0);
        } else {
            EXPECT_EQ(samples[0].start, c.firstFrameStart);
            EXPECT_EQ(samples[1].start, c.firstFrameStart + 40 * kReferenceTimePerMs);
        }
    }
}

TEST(DemuxTest, EveryTagOfAFilePlayedToItsEndIsDelivered) {
    // Without metadata the tail scan makes the duration the last tag's time.
    flvfiles::AvFile plan;
    plan.frames = 30;
    plan.compositionMs = 80; // the last frames lie past the duration
    const Bytes file = flvfiles::AvcAac(plan);
    FlvGraph g(file);
    ASSERT_EQ(g.Connect(), S_OK);
    ASSERT_TRUE(g.PlayToEnd());
    const auto video = g.Stream("Video").samples;
    ASSERT_EQ(video.size(), 30u);
    EXPECT_TRUE(video.back().hasTime);
    // Frame 29 has its tag at 29 * 40 = 1160 ms and is shown at 1240 ms. If its start were held
    // against the duration, the last frames would be cut off.
    EXPECT_EQ(video.back().start, (29 * 40 + 80) * kReferenceTimePerMs);
}

TEST(DemuxTest, AStopSetBeforeTheEndEndsTheStream) {
    flvfiles::AvFile plan;
    plan.frames = 50;
    plan.metadata = true;
    FlvGraph g(flvfiles::AvcAac(plan));
    ASSERT_EQ(g.Connect(), S_OK);
    // The tags run to 49 * 40 = 1960 ms, so it is the stop position that ends the stream. It is
    // exclusive: the frame at 400 ms stays out, which leaves 400 / 40 = 10 frames.
    ASSERT_EQ(g.SeekRange(0, 400 * kReferenceTimePerMs), S_OK);
    ASSERT_TRUE(g.PlayToEnd());
    const auto video = g.Stream("Video").samples;
    ASSERT_EQ(video.size(), 10u); // 0 .. 360 ms
    EXPECT_EQ(video.back().start, 360 * kReferenceTimePerMs);
}

TEST(DemuxTest, StartCodeConversionSendsTheParameterSetsAgainAfterAStop) {
    FlvBuilder b;
    b.NalVideo(0, kFlvFrameKey, kFlvCodecAvc, kFlvAvcSequenceHeader, 0,
               flvtest::AvcDecoderConfig({flvfiles::kSps}, {flvfiles::kPps}));
    // Two units in one tag: length 2 with AA BB, then length 1 with CC. With start codes on, each
    // unit becomes a sample of its own, so the two picture tags give three samples.
    b.NalVideo(0, kFlvFrameKey, kFlvCodecAvc, kFlvAvcNalu, 0,
               Bytes{0, 0, 0, 2, 0xAA, 0xBB, 0, 0, 0, 1, 0xCC});
    b.NalVideo(40, kFlvFrameInter, kFlvCodecAvc, kFlvAvcNalu, 0,
               Bytes{0, 0, 0, 9, 0x41, 0xDD}); // runs past the tag: what is there
    FlvGraph::Options options;
    options.avcAnnexB = 1;
    FlvGraph g(b.Build(), options);
    ASSERT_EQ(g.Connect(), S_OK);
    EXPECT_EQ(g.Stream(0).type.subtype, kSubtypeH264);
    const Bytes& sets = g.Splitter().ParameterSets();
    // An empty set would let the prefix comparison at the end pass without proving anything.
    ASSERT_FALSE(sets.empty());
    ASSERT_TRUE(g.PlayToEnd());
    auto video = g.Stream(0).samples;
    ASSERT_EQ(video.size(), 3u);
    Bytes first = sets;
    first.insert(first.end(), {0, 0, 0, 1, 0xAA, 0xBB});
    EXPECT_EQ(video[0].data, first);
    EXPECT_EQ(video[1].data, (Bytes{0, 0, 0, 1, 0xCC}));
    EXPECT_EQ(video[2].data, (Bytes{0, 0, 0, 1, 0x41, 0xDD}));
    EXPECT_EQ(video[1].start, video[0].start);

    // The Stop asked for the parameter sets again: the next start sends them once more.
    g.ClearSamples();
    ASSERT_EQ(g.Seek(1), S_OK); // recorded while stopped
    ASSERT_TRUE(g.PlayToEnd());
    video = g.Stream(0).samples;
    ASSERT_FALSE(video.empty());
    // std::equal reads sets.size() bytes from the sample, so a shorter sample has to stop the test
    // first.
    ASSERT_GE(video[0].data.size(), sets.size());
    EXPECT_TRUE(std::equal(sets.begin(), sets.end(), video[0].data.begin()));
}

// Video at 0 s (key), 10.2 s, 10.4 s (key) and 10.44 s, with an index whose entry at 9.9 s
// points at the 10.2 s tag, so that a seek to 10 s starts there.
Bytes ThumbnailFile() {
    const Bytes vp6Key = {0, 0, 0, 0, 0, 15, 20, 0, 0, 0};
    std::size_t at10200 = 0;
    std::size_t atStart = 0;
    Bytes file;
    // The index needs tag positions that are known only once the tags are laid out. The first pass
    // writes zeros to learn them; AMF numbers have a fixed size, so the second pass puts the tags
    // at the same offsets and its index is right.
    for (int pass = 0; pass < 2; ++pass) {
        namespace amf = flvtest::amf;
        FlvBuilder b;
        b.Script("onMetaData",
                 {{"duration", amf::Number(20)},
                  {"keyframes",
                   amf::Object({{"times", amf::NumberArray({0, 9.9})},
                                {"filepositions",
                                 amf::NumberArray({double(atStart + 4), double(at10200 + 4)})}})}});
        atStart = b.Video(0, kFlvFrameKey, kFlvCodecVp6, vp6Key);
        b.Audio(100, kFlvSoundMp3, 3, 1, 1, kMp3Frame);
        at10200 = b.Video(10200, kFlvFrameInter, kFlvCodecVp6, Bytes(10, 1));
        b.Video(10400, kFlvFrameKey, kFlvCodecVp6, vp6Key);
        b.Video(10440, kFlvFrameInter, kFlvCodecVp6, Bytes(10, 3));
        file = b.Build();
    }
    return file;
}

TEST(DemuxTest, ThumbnailModeStartsAtTheFirstKeyframeOfTheSegment) {
    const Bytes file = ThumbnailFile();
    FlvGraph::Options options;
    options.thumbnail = true;
    FlvGraph g(file, options);
    ASSERT_EQ(g.Connect(), S_OK);
    // The index leads to the tag at 10.2 s, an inter frame that cannot be decoded on its own, so
    // it is skipped and output starts with the key frame at 10.4 s.
    ASSERT_EQ(g.Seek(10 * 1000 * kReferenceTimePerMs), S_OK); // recorded while stopped
    ASSERT_TRUE(g.PlayToEnd());
    const auto video = g.Stream("Video").samples;
    ASSERT_EQ(video.size(), 2u);
    EXPECT_EQ(video[0].start, 0); // the keyframe at the segment start
    EXPECT_TRUE(video[0].syncPoint);
    // Times count from that key frame, not from the seek position: 10440 - 10400 = 40 ms.
    EXPECT_EQ(video[1].start, 40 * kReferenceTimePerMs);
    // Without this flag the test would pass if the event were never sent, since the checks in the
    // loop would not run.
    bool sawEvent = false;
    for (const auto& e : g.GraphEvents()) {
        if (e.code == kThumbnailKeyframeEvent) {
            sawEvent = true;
            // The distance from the seek position to the key frame: 10.4 s - 10 s = 400 ms, or
            // 4,000,000 units of 100 ns.
            EXPECT_EQ(e.param1, 4'000'000);
            EXPECT_EQ(e.param2, 0);
        }
    }
    EXPECT_TRUE(sawEvent);
}

} // namespace
