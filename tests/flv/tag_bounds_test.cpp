// Where a tag's data ends: script data read no further than its tag, and tags that hold
// nothing after their sub-headers giving no packet while the stream goes on.
#include "platform/sdk/reference_time_units.h"
#include "tests/flv/flv_files.h"
#include "tests/flv/flv_graph.h"
#include "tests/support/trace_recorder.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using flvtest::Bytes;
using flvtest::FlvBuilder;
namespace amf = flvtest::amf;

using flvfiles::kMp3Frame;
using flvfiles::kVp6Key;
constexpr REFERENCE_TIME kMs = kReferenceTimePerMs;

TEST(TagBoundsTest, ScriptDataEndsWithItsTag) {
    // onMetaData whose ECMA array lacks its end sequence: read on past the tag, the next
    // record's PreviousTagSize (00 00 09 xx) would end it as an empty name and marker 9 as if
    // whole. Read to its tag's end, it is damaged there, and the duration before the damage
    // counts.
    constexpr std::uint32_t kScriptTagSize = 0x980;
    Bytes data;
    for (std::size_t padding = 0; data.size() != kScriptTagSize - kFlvTagHeaderSize;
         padding = kScriptTagSize - kFlvTagHeaderSize - (data.size() - padding)) {
        data = amf::String("onMetaData");
        const Bytes array = amf::EcmaArray(
            {{"padding", amf::String(std::string(padding, 'p'))}, {"duration", amf::Number(12)}});
        data.insert(data.end(), array.begin(), array.end() - 3); // no end sequence
    }
    FlvBuilder b;
    const std::size_t script = b.Tag(kFlvTagScript, 0, data);
    for (int i = 0; i < 30; ++i) {
        b.Video(100 * i, kFlvFrameKey, kFlvCodecVp6, kVp6Key);
    }
    flvtest::TraceRecorder trace;
    FlvGraph g(b.Build());
    ASSERT_EQ(g.ConnectSplitter(), S_OK);
    ASSERT_FALSE(g.Splitter().PrevTagSizeUnreliable());
    EXPECT_TRUE(g.Splitter().DurationFromMetadata());
    EXPECT_EQ(g.Splitter().Duration(), 12000 * kMs);
    EXPECT_TRUE(trace.Saw("onMetaData damaged at byte " +
                          std::to_string(script + kFlvPreviousTagSizeBytes + kScriptTagSize) +
                          "; keeping the 2 values before it"))
        << trace.Text();
}

// Sequence headers of the streams that need them.
void AacHeader(FlvBuilder& b) {
    Bytes header = {kFlvAacSequenceHeader};
    header.insert(header.end(), flvfiles::kAacConfig.begin(), flvfiles::kAacConfig.end());
    b.Audio(0, kFlvSoundAac, 3, 1, 1, header);
}

void AvcHeader(FlvBuilder& b) {
    b.NalVideo(0, kFlvFrameKey, kFlvCodecAvc, kFlvAvcSequenceHeader, 0,
               flvtest::AvcDecoderConfig({flvfiles::kSps}, {flvfiles::kPps}));
}

// The stream's key frame is the tag at 40 ms.
std::uint8_t FrameTypeAt(std::uint32_t timeMs) {
    return timeMs == 40 ? kFlvFrameKey : kFlvFrameInter;
}

Bytes Concat(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST(TagBoundsTest, TagsWithNothingAfterTheirSubHeadersGiveNoPacket) {
    using Tag = std::function<void(FlvBuilder&, std::uint32_t, const Bytes&)>;
    Bytes vp6AlphaKey(36, 0);
    vp6AlphaKey[5] = 15; // 15 x 20 macroblocks
    vp6AlphaKey[6] = 20;
    struct Case {
        const char* what;
        const char* pin;
        std::function<void(FlvBuilder&)> headers;
        Tag tag;    // a tag of the stream at a time, its sub-headers followed by the bytes
        Bytes full; // bytes after the sub-headers of an ordinary tag
        Bytes empty;
    };
    const Case cases[] = {
        {"MP3",
         "Audio",
         [](FlvBuilder&) {},
         [](FlvBuilder& b, std::uint32_t t, const Bytes& p) {
             b.Audio(t, kFlvSoundMp3, 3, 1, 1, p);
         },
         kMp3Frame,
         {}},
        {"AAC raw frame",
         "Audio",
         AacHeader,
         [](FlvBuilder& b, std::uint32_t t, const Bytes& p) {
             b.Audio(t, kFlvSoundAac, 3, 1, 1, Concat({kFlvAacRaw}, p));
         },
         {0x21, 0x10, 0x04},
         {}},
        {"VP6",
         "Video",
         [](FlvBuilder&) {},
         [](FlvBuilder& b, std::uint32_t t, const Bytes& p) {
             b.Video(t, FrameTypeAt(t), kFlvCodecVp6, Concat({0x00}, p)); // adjustment
         },
         Bytes(kVp6Key.begin() + 1, kVp6Key.end()),
         {}},
        {"VP6 with alpha",
         "Video",
         [](FlvBuilder&) {},
         [](FlvBuilder& b, std::uint32_t t, const Bytes& p) {
             // Adjustment and the offset to the alpha data.
             b.Video(t, FrameTypeAt(t), kFlvCodecVp6Alpha, Concat(Bytes(4, 0x00), p));
         },
         vp6AlphaKey,
         {}},
        {"AVC",
         "Video",
         AvcHeader,
         [](FlvBuilder& b, std::uint32_t t, const Bytes& p) {
             b.NalVideo(t, FrameTypeAt(t), kFlvCodecAvc, kFlvAvcNalu, 0, p);
         },
         flvfiles::AvcFrame(0, true),
         {}},
        // The tag ends inside its composition time; the next record is where its DataSize
        // says.
        {"AVC cut short",
         "Video",
         AvcHeader,
         [](FlvBuilder& b, std::uint32_t t, const Bytes& p) {
             b.Video(t, FrameTypeAt(t), kFlvCodecAvc, p);
         },
         Concat({kFlvAvcNalu, 0, 0, 0}, flvfiles::AvcFrame(0, true)),
         {kFlvAvcNalu, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlvBuilder b;
        c.headers(b);
        c.tag(b, 0, c.empty);
        c.tag(b, 40, c.full);
        c.tag(b, 80, c.full);
        FlvGraph g(b.Build());
        ASSERT_EQ(g.Connect(), S_OK);
        ASSERT_EQ(g.Stream(0).pinName, c.pin);
        ASSERT_TRUE(g.PlayToEnd());
        const auto samples = g.Stream(0).samples;
        ASSERT_EQ(samples.size(), 2u);
        EXPECT_EQ(samples[1].start - samples[0].start, 40 * kMs);
        EXPECT_EQ(samples[1].data.size(), samples[0].data.size());
        // The stream's first sample: no packet went before it, not even an empty one.
        EXPECT_TRUE(samples[0].discontinuity);
    }
}

} // namespace
