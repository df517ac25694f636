// Discovery of a stream that begins after the first tags: when the header or the metadata
// announces it, the bounds of the search for it, and what a file that lies costs.
#include "flv/flv_format.h"
#include "platform/sdk/reference_time_units.h"
#include "tests/flv/flv_graph.h"
#include "tests/support/flv_builder.h"
#include "tests/support/trace_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using flvtest::Bytes;
using flvtest::FlvBuilder;
using flvtest::TraceRecorder;
namespace amf = flvtest::amf;

const Bytes kMp3Frame = {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0};
const Bytes kAacConfig = {kFlvAacSequenceHeader, 0x12, 0x08}; // AAC-LC, 44.1 kHz, mono
const Bytes kAacFrame = {kFlvAacRaw, 0x21, 0x10, 0x04};
const Bytes kVp6Key = {0, 0, 0, 0, 0, 15, 20, 0, 0, 0};
constexpr std::uint32_t kVideoStepMs = 40;
constexpr std::uint32_t kAudioStepMs = 26;

struct Layout {
    std::uint8_t flags = kFlvHeaderFlagAudio | kFlvHeaderFlagVideo;
    std::vector<amf::Property> metadata; // none: no script tag
    std::uint32_t lengthMs = 12000;
    std::uint32_t audioFromMs = 0;
    std::uint32_t videoFromMs = 0;
    std::uint32_t audioUntilMs = UINT32_MAX;
    bool audio = true;
    bool aacConfigAtZero = false; // AAC instead of MP3, its configuration at 0

    Layout& Flags(std::uint8_t f) { return flags = f, *this; }
    Layout& Metadata(std::vector<amf::Property> m) { return metadata = std::move(m), *this; }
    Layout& Length(std::uint32_t ms) { return lengthMs = ms, *this; }
    Layout& AudioFrom(std::uint32_t ms) { return audioFromMs = ms, *this; }
    Layout& VideoFrom(std::uint32_t ms) { return videoFromMs = ms, *this; }
    Layout& NoAudio() { return audio = false, *this; }
    Layout& AudioUntil(std::uint32_t ms) { return audioUntilMs = ms, *this; }
    Layout& AacConfigAtZero() { return aacConfigAtZero = true, *this; }
};

// VP6 key frames every 40 ms and MP3 frames every 26 ms, each stream from its start on.
Bytes Build(const Layout& layout) {
    FlvBuilder b(kFlvHeaderSize, 1, layout.flags);
    if (!layout.metadata.empty()) {
        b.Script("onMetaData", layout.metadata);
    }
    if (layout.aacConfigAtZero) {
        b.Audio(0, kFlvSoundAac, 3, 1, 0, kAacConfig);
    }
    std::uint32_t audioAt = layout.audioFromMs;
    for (std::uint32_t videoAt = layout.videoFromMs; videoAt < layout.lengthMs;
         videoAt += kVideoStepMs) {
        for (; layout.audio && audioAt <= std::min(videoAt, layout.audioUntilMs);
             audioAt += kAudioStepMs) {
            if (layout.aacConfigAtZero) {
                b.Audio(audioAt, kFlvSoundAac, 3, 1, 0, kAacFrame);
            } else {
                b.Audio(audioAt, kFlvSoundMp3, 3, 1, 1, kMp3Frame);
            }
        }
        b.Video(videoAt, kFlvFrameKey, kFlvCodecVp6, kVp6Key);
    }
    return b.Build();
}

using Pins = std::vector<std::string>;
const Pins kVideoThenAudio = {"Video", "Audio"};
const Pins kVideoOnly = {"Video"};

TEST(LateStreamTest, AnnouncedLateAudioIsLookedForWithinTheBound) {
    struct Case {
        const char* name;
        Layout layout;
        Pins pins;
    };
    const amf::Property audioCodec = {"audiocodecid", amf::Number(2)};
    const amf::Property noAudio = {"hasAudio", amf::Boolean(false)};
    const Case cases[] = {
        {"header flag", Layout().AudioFrom(5000), kVideoThenAudio},
        {"metadata codec id, no header flag",
         Layout().Flags(kFlvHeaderFlagVideo).Metadata({audioCodec}).AudioFrom(5000),
         kVideoThenAudio},
        {"metadata FourCC string, no header flag",
         Layout()
             .Flags(kFlvHeaderFlagVideo)
             .Metadata({{"audiocodecid", amf::String(".mp3")}})
             .AudioFrom(5000),
         kVideoThenAudio},
        {"metadata hasAudio, no header flag",
         Layout()
             .Flags(kFlvHeaderFlagVideo)
             .Metadata({{"hasAudio", amf::Boolean(true)}})
             .AudioFrom(5000),
         kVideoThenAudio},
        {"nothing announces it", Layout().Flags(kFlvHeaderFlagVideo).AudioFrom(5000), kVideoOnly},
        {"metadata denies the header flag", Layout().Metadata({noAudio}).AudioFrom(5000),
         kVideoOnly},
        {"last tag time within the bound", Layout().AudioFrom(kFlvLateStreamSearchMs),
         kVideoThenAudio},
        {"beyond the time bound", Layout().AudioFrom(kFlvLateStreamSearchMs + 1), kVideoOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlvGraph g(Build(c.layout));
        ASSERT_EQ(g.Connect(), S_OK);
        EXPECT_EQ(g.PinNames(), c.pins);
    }
}

TEST(LateStreamTest, LateVideoIsFoundAfterEarlyAudio) {
    FlvGraph g(Build(Layout().VideoFrom(4000)));
    ASSERT_EQ(g.Connect(), S_OK);
    EXPECT_EQ(g.PinNames(), (Pins{"Audio", "Video"}));
}

TEST(LateStreamTest, PlaybackStartsAtTheDataStartWithTheLateStreamAtItsTime) {
    const Layout layout = Layout().Length(8000).AudioFrom(5000);
    TraceRecorder trace;
    FlvGraph g(Build(layout));
    ASSERT_EQ(g.Connect(), S_OK);
    ASSERT_TRUE(g.PlayToEnd());
    EXPECT_TRUE(trace.Saw("audio announced but not among the first 100 tags")) << trace.Text();
    EXPECT_TRUE(trace.Saw("audio found late")) << trace.Text();
    const ReceivedStream video = g.Stream("Video");
    const ReceivedStream audio = g.Stream("Audio");
    EXPECT_EQ(video.samples.size(), layout.lengthMs / kVideoStepMs);
    ASSERT_FALSE(audio.samples.empty());
    EXPECT_EQ(audio.samples.size(), (layout.lengthMs - kVideoStepMs - 5000) / kAudioStepMs + 1);
    EXPECT_EQ(audio.samples.front().start, 5000 * kReferenceTimePerMs);
    EXPECT_EQ(audio.samples.front().data, Bytes(kMp3Frame.begin(), kMp3Frame.end()));
}

TEST(LateStreamTest, ASeekBeforeTheLateStreamBeginsLandsOnTheKeyframeBeforeTheTarget) {
    // Key frames every 40 ms from 0, audio every 26 ms from 5 s. Before 5 s a seek starts at
    // the key frame at the target, not at the data start for want of an audio tag before
    // it; after 5 s it starts at the audio tag before the key frame as always (5988 ms).
    struct Case {
        const char* name;
        std::uint32_t targetMs;
        std::uint32_t firstAudioMs;
    };
    const Layout layout = Layout().Length(8000).AudioFrom(5000);
    const std::uint32_t lastMs = layout.lengthMs - kVideoStepMs;
    const Case cases[] = {
        {"before the audio", 2000, 5000},
        {"after the audio began", 6000, 5988},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlvGraph g(Build(layout));
        g.PlayFrom(c.targetMs * kReferenceTimePerMs);
        EXPECT_EQ(g.Stream("Video").samples.size(), (lastMs - c.targetMs) / kVideoStepMs + 1);
        EXPECT_EQ(g.Stream("Audio").samples.size(), (lastMs - c.firstAudioMs) / kAudioStepMs + 1);
    }
}

TEST(LateStreamTest, ALateStreamBeginsAtItsFirstMediaNotAtItsConfigurationAtZero) {
    // FFmpeg with -itsoffset writes the late AAC stream's configuration at 0 beside the
    // video's: a seek to 2 s must still not look for audio before 2 s, which would find the
    // configuration and start at the data start.
    const Layout layout = Layout().Length(8000).AudioFrom(5000).AacConfigAtZero();
    const std::uint32_t lastMs = layout.lengthMs - kVideoStepMs;
    FlvGraph g(Build(layout));
    g.PlayFrom(2000 * kReferenceTimePerMs);
    EXPECT_EQ(g.Stream("Video").samples.size(), (lastMs - 2000) / kVideoStepMs + 1);
    EXPECT_EQ(g.Stream("Audio").samples.size(), (lastMs - 5000) / kAudioStepMs + 1);
}

TEST(LateStreamTest, ASeekPastTheEndOfAStreamStartsAtTheKeyframeBeforeTheTarget) {
    // Audio that ends at 3 s: the scan back for an audio tag would pass pictures between that
    // audio and the keyframe (undecodable without their own keyframe); it starts at the
    // keyframe, without audio.
    const Layout layout = Layout().Length(8000).AudioUntil(3000);
    const std::uint32_t lastMs = layout.lengthMs - kVideoStepMs;
    FlvGraph g(Build(layout));
    g.PlayFrom(6000 * kReferenceTimePerMs);
    EXPECT_EQ(g.Stream("Video").samples.size(), (lastMs - 6000) / kVideoStepMs + 1);
    EXPECT_TRUE(g.Stream("Audio").samples.empty());
}

TEST(LateStreamTest, ASeekBeforeTheLateStreamBeginsCountsFromTheFirstTagOfARecording) {
    // The same on a recording whose tag times start at 5000 s: the target and the late
    // stream's start are compared on one time line.
    constexpr std::uint32_t kOriginMs = 5'000'000;
    const Layout layout =
        Layout().VideoFrom(kOriginMs).AudioFrom(kOriginMs + 5000).Length(kOriginMs + 8000);
    const std::uint32_t lastMs = layout.lengthMs - kVideoStepMs;
    FlvGraph g(Build(layout));
    g.PlayFrom(2000 * kReferenceTimePerMs);
    EXPECT_EQ(g.Stream("Video").samples.size(), (lastMs - kOriginMs - 2000) / kVideoStepMs + 1);
    EXPECT_EQ(g.Stream("Audio").samples.size(), (lastMs - kOriginMs - 5000) / kAudioStepMs + 1);
}

} // namespace
