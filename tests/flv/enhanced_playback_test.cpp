// Enhanced FLV through the graph: every FourCC's pin and exact samples, the multitrack forms'
// pins, files mixing legacy and enhanced tags, seeks to the main video track's keyframes,
// and hostile messages passed over.
#include "platform/sdk/enhanced_media_ids.h"
#include "platform/sdk/media_guids.h"
#include "platform/sdk/reference_time_units.h"
#include "tests/flv/enhanced_codec_samples.h"
#include "tests/flv/flv_graph.h"
#include "tests/hevc/x265_parameter_sets.h"
#include "tests/support/enhanced_flv_builder.h"
#include "tests/support/flv_builder.h"

#include <gtest/gtest.h>

namespace {

using flvtest::Bytes;
using flvtest::EnhancedMessage;
using flvtest::EnhancedPacket;
using flvtest::FlvBuilder;
using namespace enhancedtest;

const Bytes kSps = {0x67, 0x42, 0x00, 0x1E, 0xF4, 0x05, 0x01, 0xE8, 0x80};
const Bytes kPps = {0x68, 0xCE, 0x38, 0x80};
constexpr std::uint32_t kFrameMs = 33;

Bytes AvcRecord() {
    return flvtest::AvcDecoderConfig({kSps}, {kPps});
}

Bytes HevcRecord() {
    const std::vector<Bytes> units = flvtest::SplitStartCodes(hevctest::kX265Cif25);
    return flvtest::HevcDecoderConfig({units[0]}, {units[1]}, {units[2]});
}

Bytes Mp3Frame() {
    Bytes frame = {0xFF, 0xFB, 0x90, 0x64};
    frame.resize(417, 0x11);
    return frame;
}

// One codec's track: what its SequenceStart holds (none when empty) and its first frame.
struct Codec {
    const char* name;
    bool video;
    std::uint32_t fourcc;
    Bytes sequenceStart;
    Bytes firstFrame;
    GUID subtype;
};

std::vector<Codec> Codecs() {
    // Length-prefixed NAL units: an IDR slice (AVC type 5, HEVC type 19), VVC with 2-byte
    // lengths as its record says.
    return {
        {"avc1", true, kFourccAvc1, AvcRecord(), {0, 0, 0, 3, 0x65, 0x88, 0x80}, kSubtypeAvc1},
        {"hvc1", true, kFourccHvc1, HevcRecord(), {0, 0, 0, 3, 0x26, 0x01, 0xAF}, kSubtypeHvc1},
        {"vvc1", true, kFourccVvc1, {0xFA, 0x00}, {0, 3, 0x00, 0x41, 0x80}, kSubtypeVvc1},
        {"av01", true, kFourccAv01, kAv1c, kAv1KeyUnit, kSubtypeAv01},
        {"vp09", true, kFourccVp09, kVpcC, kVp9Key, kSubtypeVp90},
        {"vp08", true, kFourccVp08, {}, kVp8Key, kSubtypeVp80},
        {"mp4a", false, kFourccMp4a, {0x12, 0x10}, {0x21, 0x10, 0x04}, kSubtypeAac},
        {".mp3", false, kFourccMp3, {}, Mp3Frame(), kSubtypeMp3},
        {"Opus", false, kFourccOpus, kOpusHead, {0xFC, 0xFF, 0xFE}, kSubtypeOpus},
        {"fLaC", false, kFourccFlac, kStreamInfo, {0xFF, 0xF8, 0x69, 0x08}, kSubtypeFlac},
        {"ac-3", false, kFourccAc3, {}, kAc3Frame, kSubtypeDolbyAc3},
        {"ec-3", false, kFourccEac3, {}, kEac3Frame, kSubtypeDolbyDdPlus},
    };
}

bool HasComposition(std::uint32_t fourcc) {
    return fourcc == kFourccAvc1 || fourcc == kFourccHvc1 || fourcc == kFourccVvc1;
}

// Frame i of a track: the first frame with its last byte counting the frames.
Bytes FrameData(const Codec& codec, int i) {
    Bytes data = codec.firstFrame;
    data.back() = static_cast<std::uint8_t>(data.back() + i);
    return data;
}

std::uint32_t NanoOffset(int i) {
    return static_cast<std::uint32_t>(i) * 123'457; // not a whole number of 100 ns units
}

Bytes Body(bool video, const EnhancedMessage& message) {
    return video ? flvtest::EnhancedVideoBody(message) : flvtest::EnhancedAudioBody(message);
}

// A file of one track: SequenceStart (when the codec has one), `frames` frames every 33 ms,
// keys every third, each with a TimestampOffsetNano; NAL codecs alternate CodedFrames with
// a 40 ms composition offset and CodedFramesX; an end of sequence.
Bytes OneCodecFile(const Codec& codec, int frames) {
    FlvBuilder b;
    const std::uint8_t tagType = codec.video ? kFlvTagVideo : kFlvTagAudio;
    if (!codec.sequenceStart.empty()) {
        EnhancedMessage start;
        start.packetType = kVideoSequenceStart; // 0 in both kinds
        start.packets = {EnhancedPacket{codec.fourcc, 0, codec.sequenceStart, 0}};
        b.Tag(tagType, 0, Body(codec.video, start));
    }
    for (int i = 0; i < frames; ++i) {
        EnhancedMessage m;
        m.frameType = i % 3 == 0 ? kFlvFrameKey : kFlvFrameInter;
        const bool withOffset = HasComposition(codec.fourcc) && i % 2 == 0;
        m.packetType = codec.video && !withOffset && HasComposition(codec.fourcc)
                           ? std::uint8_t{kVideoCodedFramesX}
                           : std::uint8_t{kVideoCodedFrames};
        m.modEx = {flvtest::TimestampOffsetNano(NanoOffset(i))};
        m.packets = {EnhancedPacket{codec.fourcc, 0, FrameData(codec, i), withOffset ? 40 : 0}};
        b.Tag(tagType, kFrameMs * static_cast<std::uint32_t>(i), Body(codec.video, m));
    }
    EnhancedMessage end;
    end.packetType = kVideoSequenceEnd;
    end.packets = {EnhancedPacket{codec.fourcc, 0, {}, 0}};
    b.Tag(tagType, kFrameMs * static_cast<std::uint32_t>(frames), Body(codec.video, end));
    return b.Build();
}

TEST(EnhancedPlaybackTest, EveryFourccPlaysItsExactSamples) {
    constexpr int kFrames = 7;
    for (const Codec& codec : Codecs()) {
        SCOPED_TRACE(codec.name);
        FlvGraph g(OneCodecFile(codec, kFrames));
        ASSERT_EQ(g.Connect(), S_OK);
        const std::string pin = codec.video ? "Video" : "Audio";
        ASSERT_EQ(g.PinNames(), std::vector<std::string>{pin});
        EXPECT_EQ(g.Stream(pin).type.subtype, codec.subtype);
        ASSERT_TRUE(g.PlayToEnd());
        const ReceivedStream stream = g.Stream(pin);
        ASSERT_EQ(stream.samples.size(), static_cast<std::size_t>(kFrames));
        for (int i = 0; i < kFrames; ++i) {
            SCOPED_TRACE(i);
            const ReceivedSample& s = stream.samples[static_cast<std::size_t>(i)];
            EXPECT_EQ(s.data, FrameData(codec, i));
            EXPECT_EQ(s.syncPoint, !codec.video || i % 3 == 0);
            const LONGLONG compositionMs = HasComposition(codec.fourcc) && i % 2 == 0 ? 40 : 0;
            ASSERT_TRUE(s.hasTime);
            EXPECT_EQ(s.start,
                      (kFrameMs * i + compositionMs) * kReferenceTimePerMs + NanoOffset(i) / 100);
        }
        EXPECT_EQ(stream.endOfStreams, 1);
    }
}

// Two video tracks (av01 and vp09, ManyTracksManyCodecs) and three audio tracks: Opus on 0
// and 1 in ManyTracks messages, AAC on track 2 sent OBS-style, one OneTrack message each.
// The times begin at `firstMs`; from frame `resetFrame` on they start again at 0, as a
// publisher's that reconnects.
Bytes MultitrackFile(int frames, std::uint32_t firstMs = 0, int resetFrame = -1) {
    FlvBuilder b;
    EnhancedMessage videoStart;
    videoStart.packetType = kVideoSequenceStart;
    videoStart.multitrackType = kManyTracksManyCodecs;
    videoStart.packets = {{kFourccAv01, 0, kAv1c, 0}, {kFourccVp09, 1, kVpcC, 0}};
    b.Tag(kFlvTagVideo, firstMs, flvtest::EnhancedVideoBody(videoStart));
    EnhancedMessage opusStart;
    opusStart.packetType = kAudioSequenceStart;
    opusStart.multitrackType = kManyTracks;
    opusStart.packets = {{kFourccOpus, 0, kOpusHead, 0}, {kFourccOpus, 1, kOpusHead, 0}};
    b.Tag(kFlvTagAudio, firstMs, flvtest::EnhancedAudioBody(opusStart));
    EnhancedMessage aacStart;
    aacStart.packetType = kAudioSequenceStart;
    aacStart.multitrackType = kOneTrack;
    aacStart.packets = {{kFourccMp4a, 2, {0x12, 0x10}, 0}};
    b.Tag(kFlvTagAudio, firstMs, flvtest::EnhancedAudioBody(aacStart));
    for (int i = 0; i < frames; ++i) {
        const bool reset = resetFrame >= 0 && i >= resetFrame;
        const auto t = reset ? kFrameMs * static_cast<std::uint32_t>(i - resetFrame)
                             : firstMs + kFrameMs * static_cast<std::uint32_t>(i);
        const auto n = static_cast<std::uint8_t>(i);
        EnhancedMessage video;
        video.frameType = i % 5 == 0 ? kFlvFrameKey : kFlvFrameInter;
        video.packetType = kVideoCodedFrames;
        video.multitrackType = kManyTracksManyCodecs;
        video.packets = {{kFourccAv01, 0, {0x32, 0x10, n}, 0}, {kFourccVp09, 1, {0x86, n}, 0}};
        b.Tag(kFlvTagVideo, t, flvtest::EnhancedVideoBody(video));
        EnhancedMessage opus;
        opus.packetType = kAudioCodedFrames;
        opus.multitrackType = kManyTracks;
        opus.packets = {{kFourccOpus, 0, {0xFC, n}, 0}, {kFourccOpus, 1, {0xFC, n, n}, 0}};
        b.Tag(kFlvTagAudio, t, flvtest::EnhancedAudioBody(opus));
        EnhancedMessage aac;
        aac.packetType = kAudioCodedFrames;
        aac.multitrackType = kOneTrack;
        aac.packets = {{kFourccMp4a, 2, {0x21, n}, 0}};
        b.Tag(kFlvTagAudio, t, flvtest::EnhancedAudioBody(aac));
    }
    return b.Build();
}

TEST(EnhancedPlaybackTest, EveryTrackOfTheMultitrackFormsHasItsPin) {
    constexpr int kFrames = 12;
    FlvGraph g(MultitrackFile(kFrames));
    ASSERT_EQ(g.Connect(), S_OK);
    // In the order their types completed: VP9 waits for its first key frame.
    EXPECT_EQ(g.PinNames(),
              (std::vector<std::string>{"Video", "Audio", "Audio 2", "Audio 3", "Video 2"}));
    EXPECT_EQ(g.Stream("Video 2").type.subtype, kSubtypeVp90);
    EXPECT_EQ(g.Stream("Audio 3").type.subtype, kSubtypeAac);
    ASSERT_TRUE(g.PlayToEnd());
    struct Expect {
        const char* pin;
        Bytes lastFrame;
    };
    const auto last = static_cast<std::uint8_t>(kFrames - 1);
    for (const Expect& e : {Expect{"Video", {0x32, 0x10, last}}, Expect{"Video 2", {0x86, last}},
                            Expect{"Audio", {0xFC, last}}, Expect{"Audio 2", {0xFC, last, last}},
                            Expect{"Audio 3", {0x21, last}}}) {
        SCOPED_TRACE(e.pin);
        const ReceivedStream s = g.Stream(e.pin);
        ASSERT_EQ(s.samples.size(), static_cast<std::size_t>(kFrames));
        EXPECT_EQ(s.samples.back().data, e.lastFrame);
        EXPECT_EQ(s.samples.back().start, REFERENCE_TIME{kFrameMs} * last * kReferenceTimePerMs);
        EXPECT_EQ(s.endOfStreams, 1);
    }
}

TEST(EnhancedPlaybackTest, SeeksLandOnKeyframesOfTheMainVideoTrack) {
    constexpr int kFrames = 60;
    // Keyframes of track 0 every 5 frames (165 ms); a target of 1 s lands on frame 30.
    FlvGraph g(MultitrackFile(kFrames));
    g.PlayFrom(10'000'000);
    const ReceivedStream video = g.Stream("Video");
    ASSERT_FALSE(video.samples.empty());
    EXPECT_TRUE(video.samples.front().syncPoint);
    EXPECT_EQ(video.samples.front().data, (Bytes{0x32, 0x10, 30}));
    EXPECT_EQ(g.Stream("Video 2").samples.front().data, (Bytes{0x86, 30}));
}

// The reset is repaired with one offset for every track: each pin's first sample after it is
// a discontinuity and follows the latest time before it by 1 ms (how long the publisher was
// away is not in the file).
TEST(EnhancedPlaybackTest, AResetMarksEveryPinsNextSampleAndEveryTrackContinues) {
    constexpr int kFrames = 20;
    constexpr int kReset = 10;
    FlvGraph g(MultitrackFile(kFrames, 60'000, kReset));
    ASSERT_EQ(g.Connect(), S_OK);
    ASSERT_TRUE(g.PlayToEnd());
    ASSERT_EQ(g.PinNames().size(), 5u);
    for (const std::string& pin : g.PinNames()) {
        SCOPED_TRACE(pin);
        const std::vector<ReceivedSample> samples = g.Stream(pin).samples;
        ASSERT_EQ(samples.size(), static_cast<std::size_t>(kFrames));
        EXPECT_EQ(samples.front().start, 0);
        for (std::size_t i = 1; i < samples.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(samples[i].discontinuity, i == kReset);
            const REFERENCE_TIME step = i == kReset ? 1 : kFrameMs;
            EXPECT_EQ(samples[i].start - samples[i - 1].start, step * kReferenceTimePerMs);
        }
    }
    EXPECT_EQ(g.Splitter().Duration(),
              REFERENCE_TIME{kFrameMs * (kFrames - 2) + 1} * kReferenceTimePerMs);
}

// Legacy AAC audio beside an enhanced hvc1 video track; then a legacy AVC file whose video
// continues in enhanced hvc1 after a mid-stream SequenceStart.
TEST(EnhancedPlaybackTest, LegacyAndEnhancedTagsMix) {
    const Codec hvc1 = Codecs()[1];
    FlvBuilder mixed;
    mixed.Audio(0, kFlvSoundAac, 3, 1, 1, Bytes{kFlvAacSequenceHeader, 0x12, 0x10});
    mixed.Tag(kFlvTagVideo, 0,
              flvtest::EnhancedVideoBody(kFlvFrameKey, kVideoSequenceStart, kFourccHvc1,
                                         hvc1.sequenceStart));
    for (std::uint32_t i = 0; i < 4; ++i) {
        mixed.Tag(kFlvTagVideo, 40 * i,
                  flvtest::EnhancedVideoBody(kFlvFrameKey, kVideoCodedFramesX, kFourccHvc1,
                                             FrameData(hvc1, static_cast<int>(i))));
        mixed.Audio(40 * i, kFlvSoundAac, 3, 1, 1, Bytes{kFlvAacRaw, 0x21, 0x10});
    }
    FlvGraph g(mixed.Build());
    ASSERT_EQ(g.Connect(), S_OK);
    EXPECT_EQ(g.PinNames(), (std::vector<std::string>{"Audio", "Video"}));
    EXPECT_EQ(g.Stream("Video").type.subtype, kSubtypeHvc1);
    ASSERT_TRUE(g.PlayToEnd());
    EXPECT_EQ(g.Stream("Video").samples.size(), 4u);
    EXPECT_EQ(g.Stream("Audio").samples.size(), 4u);

    FlvBuilder continued;
    continued.NalVideo(0, kFlvFrameKey, kFlvCodecAvc, kFlvAvcSequenceHeader, 0, AvcRecord());
    continued.NalVideo(0, kFlvFrameKey, kFlvCodecAvc, kFlvAvcNalu, 0,
                       Bytes{0, 0, 0, 2, 0x65, 0x88});
    continued.Tag(kFlvTagVideo, 40,
                  flvtest::EnhancedVideoBody(kFlvFrameKey, kVideoSequenceStart, kFourccHvc1,
                                             hvc1.sequenceStart));
    continued.Tag(
        kFlvTagVideo, 40,
        flvtest::EnhancedVideoBody(kFlvFrameKey, kVideoCodedFramesX, kFourccHvc1, hvc1.firstFrame));
    FlvGraph h(continued.Build());
    ASSERT_EQ(h.Connect(), S_OK);
    EXPECT_EQ(h.Stream("Video").type.subtype, kSubtypeAvc1);
    ASSERT_TRUE(h.PlayToEnd());
    const ReceivedStream video = h.Stream("Video");
    ASSERT_EQ(video.samples.size(), 2u);
    EXPECT_FALSE(video.samples[0].mediaType.has_value());
    ASSERT_TRUE(video.samples[1].mediaType.has_value());
    EXPECT_EQ(video.samples[1].mediaType->subtype, kSubtypeHvc1);
    EXPECT_EQ(video.samples[1].data, hvc1.firstFrame);
}

// A changed vpcC changes a VP9 or VP8 type at the next key frame, whose size the type takes;
// the inter frames between keep the old type.
TEST(EnhancedPlaybackTest, AVpxSequenceStartChangesTheTypeAtTheNextKeyFrame) {
    Bytes changed = kVpcC;
    changed[5] = 0x1F; // another level
    for (const std::uint32_t fourcc : {kFourccVp09, kFourccVp08}) {
        SCOPED_TRACE(fourcc == kFourccVp09 ? "vp09" : "vp08");
        const Bytes& key = fourcc == kFourccVp09 ? kVp9Key : kVp8Key;
        const Bytes inter = {fourcc == kFourccVp09 ? std::uint8_t{0x86} : std::uint8_t{0x01}, 0};
        FlvBuilder b;
        b.Tag(kFlvTagVideo, 0,
              flvtest::EnhancedVideoBody(kFlvFrameKey, kVideoSequenceStart, fourcc, kVpcC));
        b.Tag(kFlvTagVideo, 0,
              flvtest::EnhancedVideoBody(kFlvFrameKey, kVideoCodedFrames, fourcc, key));
        b.Tag(kFlvTagVideo, 33,
              flvtest::EnhancedVideoBody(kFlvFrameKey, kVideoSequenceStart, fourcc, changed));
        b.Tag(kFlvTagVideo, 33,
              flvtest::EnhancedVideoBody(kFlvFrameInter, kVideoCodedFrames, fourcc, inter));
        b.Tag(kFlvTagVideo, 66,
              flvtest::EnhancedVideoBody(kFlvFrameKey, kVideoCodedFrames, fourcc, key));
        FlvGraph g(b.Build());
        ASSERT_EQ(g.Connect(), S_OK);
        ASSERT_TRUE(g.PlayToEnd());
        const ReceivedStream video = g.Stream("Video");
        ASSERT_EQ(video.samples.size(), 3u);
        EXPECT_FALSE(video.samples[0].mediaType.has_value());
        EXPECT_FALSE(video.samples[1].mediaType.has_value());
        ASSERT_TRUE(video.samples[2].mediaType.has_value());
        const CMediaType& type = *video.samples[2].mediaType;
        EXPECT_EQ(type.subtype, fourcc == kFourccVp09 ? kSubtypeVp90 : kSubtypeVp80);
        ASSERT_EQ(type.cbFormat, sizeof(VIDEOINFOHEADER2) + changed.size());
        EXPECT_EQ(Bytes(type.pbFormat + sizeof(VIDEOINFOHEADER2), type.pbFormat + type.cbFormat),
                  changed);
        EXPECT_EQ(FormatOfBlock<VIDEOINFOHEADER2>(type).bmiHeader.biWidth,
                  FormatOfBlock<VIDEOINFOHEADER2>(video.type).bmiHeader.biWidth);
    }
}

// A track whose FourCC changes, a track size past its tag, a reserved packet type, a 16 MiB
// SequenceStart of garbage and an AMF3 script tag: each is passed over and the good ones
// play.
TEST(EnhancedPlaybackTest, HostileMessagesArePassedOver) {
    const Codec av1 = Codecs()[3];
    FlvBuilder b;
    b.Script("onMetaData", {{"videocodecid", flvtest::amf::String("av01")}});
    b.Tag(15, 0, Bytes{0x06, 0x15, 'o', 'n', 'M', 'e', 't', 'a', 'D', 'a', 't', 'a'}); // AMF3
    b.Tag(kFlvTagVideo, 0,
          flvtest::EnhancedVideoBody(kFlvFrameKey, kVideoSequenceStart, kFourccAv01, kAv1c));
    Bytes huge(0xFFFFFF - 5, 0xA5);
    b.Tag(kFlvTagVideo, 0,
          flvtest::EnhancedVideoBody(kFlvFrameKey, kVideoSequenceStart, kFourccHvc1, huge));
    b.Tag(kFlvTagVideo, 0,
          flvtest::EnhancedVideoBody(kFlvFrameKey, kVideoCodedFrames, kFourccAv01, kAv1KeyUnit));
    // The same track as vp09: refused.
    b.Tag(kFlvTagVideo, 33,
          flvtest::EnhancedVideoBody(kFlvFrameKey, kVideoCodedFrames, kFourccVp09, kVp9Key));
    // ManyTracks whose second entry claims more bytes than the tag holds.
    Bytes pastTag = flvtest::EnhancedVideoBody(
        EnhancedMessage{kFlvFrameInter,
                        kVideoCodedFrames,
                        {},
                        kManyTracks,
                        {{kFourccAv01, 0, {0x32, 0x01}, 0}, {kFourccAv01, 1, {0x32, 0x02}, 0}}});
    pastTag[pastTag.size() - 4] = 0x7F; // the high byte of the second entry's size
    b.Tag(kFlvTagVideo, 66, pastTag);
    b.Tag(kFlvTagVideo, 99, Bytes{0x9F, 0x00}); // reserved packet type 15
    b.Tag(kFlvTagVideo, 132,
          flvtest::EnhancedVideoBody(kFlvFrameInter, kVideoCodedFrames, kFourccAv01,
                                     FrameData(av1, 1)));
    FlvGraph g(b.Build());
    ASSERT_EQ(g.Connect(), S_OK);
    EXPECT_EQ(g.PinNames(), std::vector<std::string>{"Video"});
    EXPECT_EQ(g.Stream("Video").type.subtype, kSubtypeAv01);
    ASSERT_TRUE(g.PlayToEnd());
    const ReceivedStream video = g.Stream("Video");
    ASSERT_EQ(video.samples.size(), 3u);
    EXPECT_EQ(video.samples[0].data, kAv1KeyUnit);
    EXPECT_EQ(video.samples[1].data, (Bytes{0x32, 0x01}));
    EXPECT_EQ(video.samples[2].data, FrameData(av1, 1));
}

} // namespace
