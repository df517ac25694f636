// Discovery rules that a single wrong comparison breaks silently: the tail scan's largest
// time, the metadata duration taking precedence over it, and the key frame a video stream
// is described from.
#include "platform/sdk/formats.h"
#include "tests/flv/flv_graph.h"
#include "tests/support/flv_builder.h"

#include <gtest/gtest.h>

namespace {

using flvtest::Bytes;
using flvtest::FlvBuilder;
namespace amf = flvtest::amf;

constexpr REFERENCE_TIME kMs = 10'000;
const Bytes kMp3Frame = {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0};

// A Sorenson H.263 picture header with the given 3-bit picture size code.
Bytes H263Picture(BYTE sizeCode) {
    return {0x00, 0x00, 0x80, static_cast<BYTE>(sizeCode >> 1), static_cast<BYTE>(sizeCode << 7),
            0x00};
}

TEST(DiscoveryRulesTest, TailScanKeepsTheLargestTimeWhereALaterTagIsEarlier) {
    FlvBuilder b;
    for (int i = 0; i < 10; ++i) {
        b.Video(100 * i, kFlvFrameKey, kFlvCodecSorensonH263, H263Picture(3));
    }
    b.Video(2000, kFlvFrameInter, kFlvCodecSorensonH263, H263Picture(3));
    // Interleaving puts audio that ends earlier after the latest picture.
    b.Audio(1950, kFlvSoundMp3, 3, 1, 1, kMp3Frame);
    b.Audio(1700, kFlvSoundMp3, 3, 1, 1, kMp3Frame);
    FlvGraph g(b.Build());
    ASSERT_EQ(g.ConnectSplitter(), S_OK);
    EXPECT_FALSE(g.Splitter().DurationFromMetadata());
    EXPECT_EQ(g.Splitter().Duration(), 2000 * kMs);
}

TEST(DiscoveryRulesTest, MetadataDurationIsNotReplacedByTheTailScan) {
    FlvBuilder b;
    b.Script("onMetaData", {{"duration", amf::Number(0.5)}});
    for (int i = 0; i < 30; ++i) {
        b.Video(100 * i, kFlvFrameKey, kFlvCodecSorensonH263, H263Picture(3));
    }
    FlvGraph g(b.Build());
    ASSERT_EQ(g.ConnectSplitter(), S_OK);
    EXPECT_TRUE(g.Splitter().DurationFromMetadata());
    EXPECT_EQ(g.Splitter().Duration(), 500 * kMs) << "the tags run to 2.9 s";
}

TEST(DiscoveryRulesTest, AGeneratedKeyFrameDoesNotDescribeTheVideoStream) {
    FlvBuilder b;
    b.Video(0, kFlvFrameGeneratedKey, kFlvCodecSorensonH263, H263Picture(2)); // 352 x 288
    b.Video(40, kFlvFrameInter, kFlvCodecSorensonH263, H263Picture(4));       // 128 x 96
    b.Video(80, kFlvFrameKey, kFlvCodecSorensonH263, H263Picture(3));         // 176 x 144
    FlvGraph g(b.Build());
    ASSERT_EQ(g.Connect(), S_OK);
    ASSERT_EQ(g.PinNames(), std::vector<std::string>{"Video"});
    const auto info = FormatOfBlock<VIDEOINFOHEADER>(g.Stream(0).type);
    EXPECT_EQ(info.bmiHeader.biWidth, 176);
    EXPECT_EQ(info.bmiHeader.biHeight, 144);
    EXPECT_EQ(g.Splitter().FirstTimestamp(), 80u);
}

} // namespace
