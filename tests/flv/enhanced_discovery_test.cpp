// Discovery of every enhanced track: OBS-style files (one message per track, each track's
// SequenceStart in its own tag, late after the first pins), tracks whose types complete or
// first appear after the first tags, tracks announced by the track info maps, their names.
#include "platform/sdk/enhanced_media_ids.h"
#include "platform/sdk/media_guids.h"
#include "tests/flv/enhanced_codec_samples.h"
#include "tests/flv/flv_graph.h"
#include "tests/flv/offered_media_types.h"
#include "tests/support/enhanced_flv_builder.h"
#include "tests/support/flv_builder.h"
#include "tests/support/trace_recorder.h"

#include <gtest/gtest.h>

namespace {

using flvtest::Bytes;
using flvtest::EnhancedMessage;
using flvtest::FlvBuilder;
namespace amf = flvtest::amf;
using namespace enhancedtest;

const Bytes kSps = {0x67, 0x42, 0x00, 0x1E, 0xF4, 0x05, 0x01, 0xE8, 0x80};
const Bytes kPps = {0x68, 0xCE, 0x38, 0x80};
const Bytes kAacConfig = {0x12, 0x10};

// A OneTrack message of one packet: how OBS sends every track.
Bytes OneTrack(bool video, std::uint8_t frameType, std::uint8_t packetType, std::uint32_t fourcc,
               std::uint8_t trackId, const Bytes& payload) {
    EnhancedMessage m;
    m.frameType = frameType;
    m.packetType = packetType;
    m.multitrackType = kOneTrack;
    m.packets = {{fourcc, trackId, payload, 0}};
    return video ? flvtest::EnhancedVideoBody(m) : flvtest::EnhancedAudioBody(m);
}

// A legacy AVC + AAC file on track 0 after its onMetaData, as OBS writes track 0 of AVC;
// Frames adds pairs of frames 33 ms apart.
struct LegacyFile {
    FlvBuilder b;
    std::uint32_t ms = 0;

    explicit LegacyFile(const std::vector<flvtest::amf::Property>& metadata) {
        b.Script("onMetaData", metadata);
        b.NalVideo(0, kFlvFrameKey, kFlvCodecAvc, kFlvAvcSequenceHeader, 0,
                   flvtest::AvcDecoderConfig({kSps}, {kPps}));
        b.Audio(0, kFlvSoundAac, 3, 1, 1, Bytes{kFlvAacSequenceHeader, 0x12, 0x10});
    }
    void Frames(int pairs) {
        for (int i = 0; i < pairs; ++i, ms += 33) {
            b.NalVideo(ms, i == 0 ? kFlvFrameKey : kFlvFrameInter, kFlvCodecAvc, kFlvAvcNalu, 0,
                       Bytes{0, 0, 0, 2, 0x65, 0x88});
            b.Audio(ms, kFlvSoundAac, 3, 1, 1, Bytes{kFlvAacRaw, 0x21, 0x10});
        }
    }
};

TEST(EnhancedDiscoveryTest, TracksAfterTheLegacyPinsOfAnObsFileGetTheirPins) {
    // The info maps are what tells discovery to read on after the legacy pins.
    LegacyFile f(
        {{"audioTrackIdInfoMap", amf::Object({{"1", amf::Object({})}, {"2", amf::Object({})}})},
         {"videoTrackIdInfoMap", amf::Object({{"1", amf::Object({})}})}});
    f.Frames(5);
    f.b.Tag(kFlvTagAudio, f.ms, OneTrack(false, 0, kAudioSequenceStart, kFourccOpus, 1, kOpusHead));
    f.Frames(3);
    f.b.Tag(kFlvTagVideo, f.ms,
            OneTrack(true, kFlvFrameKey, kVideoSequenceStart, kFourccAv01, 1, kAv1c));
    f.b.Tag(kFlvTagAudio, f.ms,
            OneTrack(false, 0, kAudioSequenceStart, kFourccFlac, 2, kStreamInfo));
    for (int i = 0; i < 4; ++i, f.ms += 33) {
        f.Frames(1);
        f.b.Tag(kFlvTagAudio, f.ms,
                OneTrack(false, 0, kAudioCodedFrames, kFourccOpus, 1, Bytes{0xFC, 0x01}));
        f.b.Tag(kFlvTagVideo, f.ms,
                OneTrack(true, kFlvFrameKey, kVideoCodedFrames, kFourccAv01, 1, kAv1KeyUnit));
    }
    FlvGraph g(f.b.Build());
    ASSERT_EQ(g.Connect(), S_OK);
    EXPECT_EQ(g.PinNames(),
              (std::vector<std::string>{"Video", "Audio", "Audio 2", "Video 2", "Audio 3"}));
    EXPECT_EQ(g.Stream("Audio 2").type.subtype, kSubtypeOpus);
    EXPECT_EQ(g.Stream("Video 2").type.subtype, kSubtypeAv01);
    EXPECT_EQ(g.Stream("Audio 3").type.subtype, kSubtypeFlac);
    ASSERT_TRUE(g.PlayToEnd());
    EXPECT_EQ(g.Stream("Audio 2").samples.size(), 4u);
    EXPECT_EQ(g.Stream("Video 2").samples.size(), 4u);
}

// Past the first 100 tags: a VP9 track whose key frame comes late, and a track the info map
// announces whose first message comes late. Both are found within the late-stream bounds;
// a track announced but never sent costs the search and gives no pin.
TEST(EnhancedDiscoveryTest, TracksCompletedOrAnnouncedLateAreFoundWithinTheSearchBounds) {
    LegacyFile f({{"audioTrackIdInfoMap",
                   amf::Object({{"1", amf::Object({{"audiocodecid", amf::Number(1332770163)}})},
                                {"3", amf::Object({{"channels", amf::Number(2)}})}})}});
    f.b.Tag(kFlvTagVideo, 0,
            OneTrack(true, kFlvFrameKey, kVideoSequenceStart, kFourccVp09, 1, kVpcC));
    f.Frames(60);
    f.b.Tag(kFlvTagVideo, f.ms,
            OneTrack(true, kFlvFrameKey, kVideoCodedFrames, kFourccVp09, 1, kVp9Key));
    f.b.Tag(kFlvTagAudio, f.ms, OneTrack(false, 0, kAudioSequenceStart, kFourccOpus, 1, kOpusHead));
    f.Frames(5);
    flvtest::TraceRecorder trace;
    FlvGraph g(f.b.Build());
    ASSERT_EQ(g.Connect(), S_OK);
    EXPECT_EQ(g.PinNames(), (std::vector<std::string>{"Video", "Audio", "Video 2", "Audio 2"}));
    EXPECT_TRUE(trace.Saw("announced but not among the first 100 tags")) << trace.Text();
    EXPECT_EQ(g.Stream("Video 2").type.subtype, kSubtypeVp90);
    EXPECT_EQ(g.Stream("Audio 2").type.subtype, kSubtypeOpus);
}

// The track info maps name the pins: a name, else a language, else the number alone.
TEST(EnhancedDiscoveryTest, TrackInfoMapsNameThePins) {
    FlvBuilder b;
    b.Script("onMetaData",
             {{"audioTrackIdInfoMap",
               amf::Object({{"1", amf::Object({{"name", amf::String("commentary")},
                                               {"language", amf::String("eng")}})},
                            {"2", amf::Object({{"language", amf::String("deu")}})},
                            {"4", amf::Object({{"name", amf::String("\x01\xC3\xA9t\xC3\xA9")}})}})},
              {"videoTrackIdInfoMap",
               amf::Object({{"0", amf::Object({{"name", amf::String("main")}})}})}});
    b.Tag(kFlvTagVideo, 0,
          OneTrack(true, kFlvFrameKey, kVideoSequenceStart, kFourccAv01, 0, kAv1c));
    for (std::uint8_t track : {0, 1, 2, 3, 4}) {
        b.Tag(kFlvTagAudio, 0,
              OneTrack(false, 0, kAudioSequenceStart, kFourccOpus, track, kOpusHead));
    }
    FlvGraph g(b.Build());
    ASSERT_EQ(g.Connect(), S_OK);
    // Track 0 keeps its pins' names; control characters are dropped from a name.
    EXPECT_EQ(g.PinNames(), (std::vector<std::string>{"Video", "Audio", "Audio 2 (commentary, eng)",
                                                      "Audio 3 (deu)", "Audio 4",
                                                      "Audio 5 (\xC3\xA9t\xC3\xA9)"}));
}

// An enhanced .mp3 pin offers both MP3 types, MPEGLAYER3WAVEFORMAT first, as the legacy one.
TEST(EnhancedDiscoveryTest, AnMp3TrackOffersBothMp3Types) {
    Bytes frame = {0xFF, 0xFB, 0x90, 0x64};
    frame.resize(417, 0x11);
    FlvBuilder b;
    for (std::uint32_t i = 0; i < 3; ++i) {
        b.Tag(kFlvTagAudio, 26 * i,
              flvtest::EnhancedAudioBody(kAudioCodedFrames, kFourccMp3, frame));
    }
    FlvGraph g(b.Build());
    ASSERT_EQ(g.Connect(), S_OK);
    const std::vector<CMediaType> offered = OfferedMediaTypes(g.Splitter().GetPin(0));
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].cbFormat, sizeof(MPEGLAYER3WAVEFORMAT));
    EXPECT_EQ(offered[1].cbFormat, sizeof(WAVEFORMATEX));
    for (const CMediaType& type : offered) {
        EXPECT_EQ(type.subtype, kSubtypeMp3);
    }
}

} // namespace
