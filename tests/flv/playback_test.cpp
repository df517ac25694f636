// Playing an FLV file through the splitter: its pins, their types and every sample.
#include "platform/sdk/formats.h"
#include "platform/sdk/media_guids.h"
#include "platform/sdk/reference_time_units.h"
#include "splitter/base_splitter_output_pin.h"
#include "tests/flv/flv_graph.h"
#include "tests/support/flv_builder.h"

#include <gtest/gtest.h>

namespace {

using flvtest::Bytes;
using flvtest::FlvBuilder;
namespace amf = flvtest::amf;

// Plays a small generated AVC and AAC file through the splitter and checks what arrives at the
// sinks. AvcAacFile writes the sequence headers and then interleaved frames, FlvGraph connects the
// pins and runs the graph, and the tests read back pin names, types and samples. Connecting has to
// come first, since pins and types are checked before playback and samples after it.
const Bytes kSps = {0x67, 0x42, 0x00, 0x1E, 0xF4, 0x05, 0x01, 0xE8, 0x80};
const Bytes kPps = {0x68, 0xCE, 0x38, 0x80};
const Bytes kAacConfig = {0x12, 0x10};

// An AVC + AAC file: sequence headers, then video every 40 ms (keyframe every 10th) and
// audio every 23 ms, from `startMs`, for `frames` video frames.
Bytes AvcAacFile(int frames, std::uint32_t startMs = 0, bool metadata = false) {
    FlvBuilder b;
    if (metadata) {
        b.Script("onMetaData", {{"duration", amf::Number(frames * 0.04)},
                                {"width", amf::Number(320)},
                                {"height", amf::Number(240)}});
    }
    b.NalVideo(startMs, kFlvFrameKey, kFlvCodecAvc, kFlvAvcSequenceHeader, 0,
               flvtest::AvcDecoderConfig({kSps}, {kPps}));
    // The packet type byte comes before the configuration, as it does before each raw frame
    // further down.
    Bytes aac = {kFlvAacSequenceHeader};
    aac.insert(aac.end(), kAacConfig.begin(), kAacConfig.end());
    b.Audio(startMs, kFlvSoundAac, 3, 1, 1, aac);
    // Kept outside the loop so that audio runs on its own 23 ms clock: 0 and 23 follow the first
    // picture, 46 and 69 the second.
    std::uint32_t audioMs = startMs;
    for (int i = 0; i < frames; ++i) {
        const std::uint32_t t = startMs + 40 * i;
        // A 4-byte length of 4 and then the unit itself, whose first byte marks an IDR or a
        // non-IDR slice. The frame type given to the tag follows the same rule, so the two agree.
        Bytes nal = {0,
                     0,
                     0,
                     4,
                     static_cast<std::uint8_t>(i % 10 == 0 ? 0x65 : 0x41),
                     0x88,
                     static_cast<std::uint8_t>(i),
                     0x00};
        b.NalVideo(t, i % 10 == 0 ? kFlvFrameKey : kFlvFrameInter, kFlvCodecAvc, kFlvAvcNalu, 0,
                   nal);
        for (; audioMs <= t + 40; audioMs += 23) {
            b.Audio(audioMs, kFlvSoundAac, 3, 1, 1, Bytes{kFlvAacRaw, 0x21, 0x10, 0x04});
        }
    }
    return b.Build();
}

// The host's sinks take the pins' own allocator: the samples they read are the packets.
TEST(PlaybackTest, TheHostsSinksReadThePacketsThemselves) {
    FlvGraph g(AvcAacFile(5));
    ASSERT_EQ(g.Connect(), S_OK);
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        // Null if there is no such pin or it is of another class; the assertion then ends the test
        // before the pin is used.
        auto* pin = dynamic_cast<CBaseSplitterOutputPin*>(g.Splitter().GetPin(n));
        ASSERT_NE(pin, nullptr);
        EXPECT_TRUE(pin->LendsPackets());
    }
}

TEST(PlaybackTest, PinsTypesAndEverySample) {
    FlvGraph g(AvcAacFile(25));
    ASSERT_EQ(g.Connect(), S_OK);
    EXPECT_EQ(g.PinNames(), (std::vector<std::string>{"Video", "Audio"}));
    EXPECT_EQ(g.Stream("Video").type.subtype, kSubtypeAvc1);
    EXPECT_EQ(g.Stream("Audio").type.subtype, kSubtypeAac);
    ASSERT_TRUE(g.PlayToEnd());

    const auto video = g.Stream("Video");
    // The file has 26 video tags; the sequence header among them is not delivered as a sample.
    ASSERT_EQ(video.samples.size(), 25u);
    for (std::size_t i = 0; i < video.samples.size(); ++i) {
        const auto& s = video.samples[i];
        EXPECT_EQ(s.data.size(), 8u); // the tag data after the 5 header bytes
        ASSERT_TRUE(s.hasTime);
        EXPECT_EQ(s.start, static_cast<REFERENCE_TIME>(40 * i) * kReferenceTimePerMs);
        // One 100 ns unit, not the 40 ms to the next picture.
        EXPECT_EQ(s.stop, s.start + 1);
        EXPECT_EQ(s.syncPoint, i % 10 == 0);
        EXPECT_EQ(s.discontinuity, i == 0);
        EXPECT_FALSE(s.preroll);
    }
    const auto audio = g.Stream("Audio");
    ASSERT_FALSE(audio.samples.empty());
    // The first sample is the raw frame without its packet type byte, so the configuration tag
    // before it was not delivered either.
    EXPECT_EQ(audio.samples[0].data, (Bytes{0x21, 0x10, 0x04}));
    EXPECT_TRUE(audio.samples[0].syncPoint);
    EXPECT_EQ(audio.endOfStreams, 1);
}

} // namespace
