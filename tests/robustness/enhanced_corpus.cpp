/*
 * Assembles two enhanced FLV files in memory, one of well-formed multitrack messages and one in
 * which broken bodies stand among good ones. Both send the sequence starts of their first tracks
 * at time 0 and then run a loop of frames 40 ms apart, writing the frame number into most payloads
 * so that frames can be told apart. Message fills the structure that the body builders turn into
 * bytes, while HostileBodies supplies finished bodies that go into tags as they are. The second
 * file spreads those bodies over its frames, one per frame, so good messages come before and after
 * each.
 */
#include "tests/robustness/enhanced_corpus.h"

#include "tests/flv/enhanced_codec_samples.h"
#include "tests/hevc/x265_parameter_sets.h"
#include "tests/support/byte_writer.h"
#include "tests/support/enhanced_flv_builder.h"
#include "tests/support/flv_builder.h"

namespace robustness {

namespace {

using flvtest::Bytes;
using flvtest::Concat;
using flvtest::EnhancedMessage;
using flvtest::EnhancedPacket;

// At kFrameMs apart the last frame stands at 39 * 40 = 1560 ms. EnhancedHostileFile places one
// hostile body per frame, so this has to stay at or above the number of bodies, or the last ones
// would be left out silently.
constexpr int kFrames = 40;
constexpr std::uint32_t kFrameMs = 40;

// Sets only the packet type, the multitrack type and the packets; a caller that needs a frame type
// or ModEx entries sets them on the result.
EnhancedMessage Message(std::uint8_t packetType, std::uint8_t multitrack,
                        std::vector<EnhancedPacket> packets) {
    EnhancedMessage m;
    m.packetType = packetType;
    m.multitrackType = multitrack;
    m.packets = std::move(packets);
    return m;
}

} // namespace

Bytes EnhancedMultitrackFile() {
    // The decoder configuration takes the first three units by position, so the sample has to
    // begin with its parameter sets in the order HevcDecoderConfig expects.
    const std::vector<Bytes> units = flvtest::SplitStartCodes(hevctest::kX265Cif25);
    const Bytes hvcC = flvtest::HevcDecoderConfig({units[0]}, {units[1]}, {units[2]});
    flvtest::FlvBuilder b;
    b.Tag(kFlvTagVideo, 0,
          flvtest::EnhancedVideoBody(
              Message(kVideoSequenceStart, kManyTracksManyCodecs,
                      {{kFourccHvc1, 0, hvcC, 0}, {kFourccAv01, 1, enhancedtest::kAv1c, 0}})));
    b.Tag(kFlvTagAudio, 0,
          flvtest::EnhancedAudioBody(Message(kAudioSequenceStart, kManyTracks,
                                             {{kFourccOpus, 0, enhancedtest::kOpusHead, 0},
                                              {kFourccOpus, 1, enhancedtest::kOpusHead, 0}})));
    // Names track 1, whose sequence start is in the message before. The mask 0x3 has two bits set,
    // in line with the channel count of 2.
    b.Tag(kFlvTagAudio, 0,
          flvtest::EnhancedAudioBody(
              Message(kAudioMultichannelConfig, kOneTrack,
                      {{kFourccOpus, 1, flvtest::MultichannelNative(2, 0x3), 0}})));
    // Track 2 is started in a message of its own, next to the Opus tracks 0 and 1, so the loop
    // below has to send its frames apart from theirs too.
    b.Tag(kFlvTagAudio, 0,
          flvtest::EnhancedAudioBody(
              Message(kAudioSequenceStart, kOneTrack, {{kFourccMp4a, 2, {0x12, 0x10}, 0}})));
    for (int i = 0; i < kFrames; ++i) {
        const auto t = kFrameMs * static_cast<std::uint32_t>(i);
        const auto n = static_cast<std::uint8_t>(i);
        const bool key = i % 10 == 0;
        // The hvc1 data is one unit behind a four-byte length: 0, 0, 0, 3 counts the three bytes
        // after it and has to change with them. Both tracks switch between key and inter data on
        // the same frames, 0, 10, 20 and 30, because they share one frame type.
        EnhancedMessage video = Message(
            kVideoCodedFrames, kManyTracksManyCodecs,
            {{kFourccHvc1, 0, {0, 0, 0, 3, static_cast<std::uint8_t>(key ? 0x26 : 0x02), 1, n}, 40},
             {kFourccAv01, 1, key ? enhancedtest::kAv1KeyUnit : Bytes{0x32, 0x10, n}, 0}});
        video.frameType = key ? kFlvFrameKey : kFlvFrameInter;
        // The offset grows with each frame but stays below one millisecond: the last is 39 *
        // 24,999 = 974,961 ns. It therefore never reaches the next whole-millisecond tag time.
        video.modEx = {flvtest::TimestampOffsetNano(static_cast<std::uint32_t>(i) * 24'999)};
        b.Tag(kFlvTagVideo, t, flvtest::EnhancedVideoBody(video));
        EnhancedMessage opus =
            Message(kAudioCodedFrames, kManyTracks,
                    {{kFourccOpus, 0, {0xFC, n}, 0}, {kFourccOpus, 1, {0xFC, n, n}, 0}});
        opus.modEx = {flvtest::TimestampOffsetNano(500'000)};
        b.Tag(kFlvTagAudio, t, flvtest::EnhancedAudioBody(opus));
        b.Tag(kFlvTagAudio, t,
              flvtest::EnhancedAudioBody(
                  Message(kAudioCodedFrames, kOneTrack, {{kFourccMp4a, 2, {0x21, n}, 0}})));
        // The command comes once, at frame 20 (800 ms), after that frame's video and audio.
        if (i == kFrames / 2) {
            b.Tag(kFlvTagVideo, t, flvtest::EnhancedVideoCommandBody(kVideoCommandStartSeek));
        }
    }
    return b.Build();
}

namespace {

// Copies exactly four bytes without looking for the end of the string, so the argument has to have
// four readable bytes, its terminating zero included.
Bytes Text(const char* fourcc) {
    return Bytes(fourcc, fourcc + 4);
}

// The bodies of the walk's hostile cases, as (tag type, body).
std::vector<std::pair<std::uint8_t, Bytes>> HostileBodies() {
    // The size field claims 65,536 bytes and 65,535 zeros follow, so the claim runs past the end
    // of the body by a single byte.
    Bytes modExPast = {0x97, 0xFF, 0xFF, 0xFF};
    modExPast.resize(modExPast.size() + 65535, 0);
    // The position in this list is also the frame the body is sent with: the vp09 entry has index
    // 17 and goes in at 680 ms. In the first ManyTracks entry, track 0 claims 1 byte and has it
    // (0xAA), while track 1 claims 9 and only 0xBB is left.
    return {
        {kFlvTagVideo, modExPast},
        {kFlvTagAudio, {0x97, 0xFF, 0x01}},
        {kFlvTagVideo, {0x97, 0x00, 0x00}},
        {kFlvTagVideo, Concat({{0x91}, Text("av0")})},
        {kFlvTagAudio, Concat({{0x95, 0x11}, Text("Opus"), {0, 0, 0, 1, 0xAA, 1, 0, 0, 9, 0xBB}})},
        {kFlvTagVideo, Concat({{0x96, 0x11}, Text("av01"), {0, 0}})},
        {kFlvTagAudio, Concat({{0x95, 0x01}, Text("Opus")})},
        {kFlvTagVideo, {0x96, 0x16}},
        {kFlvTagAudio, {0x95, 0x05}},
        {kFlvTagVideo, {0x96, 0x07}},
        {kFlvTagVideo, {0x96, 0x31}},
        {kFlvTagVideo, Concat({{0x98}, Text("av01")})},
        {kFlvTagAudio, Concat({{0x93}, Text("Opus")})},
        {kFlvTagAudio, Concat({{0x96}, Text("Opus")})},
        {kFlvTagVideo, Concat({{0x81}, Text("av01"), {1}})},
        {kFlvTagVideo, Concat({{0x91}, Text("avc1"), {0, 0}})},
        // ManyTracks whose entries claim sizes of 16 MiB.
        {kFlvTagAudio, Concat({{0x95, 0x11}, Text("Opus"), {1, 0xFF, 0xFF, 0xFF, 0xFC}})},
        // A FourCC that the track did not start with.
        {kFlvTagVideo, Concat({{0x91}, Text("vp09"), enhancedtest::kVp9Key})},
        // colorInfo of the wrong shapes, a Metadata packet of another name.
        {kFlvTagVideo,
         Concat(
             {{0xD4}, Text("av01"), flvtest::amf::String("colorInfo"), flvtest::amf::Number(1)})},
        {kFlvTagVideo,
         Concat({{0x84},
                 Text("av01"),
                 flvtest::ColorInfoMetadata(
                     {{"colorConfig", flvtest::amf::String("bt709")},
                      {"hdrMdcv", flvtest::amf::Object({{"redX", flvtest::amf::Null()}})}})})},
        {kFlvTagVideo, Concat({{0x84}, Text("av01"), {0x02, 0xFF, 0xFF}})},
    };
}

} // namespace

Bytes EnhancedHostileFile() {
    namespace amf = flvtest::amf;
    flvtest::FlvBuilder b;
    // One usable entry, "1", stands among entries that are empty, have a key above 255 or no
    // number as key, or hold a value of the wrong type or range. The video map is a string where
    // an object belongs.
    b.Script("onMetaData", {{"videocodecid", amf::Number(1635135537)},
                            {"audioTrackIdInfoMap",
                             amf::Object({{"1", amf::Object({{"name", amf::String("commentary")}})},
                                          {"0", amf::Object({})},
                                          {"300", amf::Object({})},
                                          {"x", amf::Number(1)},
                                          {"7", amf::Object({{"width", amf::Number(-1e300)}})}})},
                            {"videoTrackIdInfoMap", amf::String("none")}});
    b.Tag(kFlvTagVideo, 0,
          flvtest::EnhancedVideoBody(kFlvFrameKey, kVideoSequenceStart, kFourccAv01,
                                     enhancedtest::kAv1c));
    b.Tag(kFlvTagAudio, 0,
          flvtest::EnhancedAudioBody(kAudioSequenceStart, kFourccOpus, enhancedtest::kOpusHead));
    const std::vector<std::pair<std::uint8_t, Bytes>> hostile = HostileBodies();
    for (std::size_t i = 0; i < kFrames; ++i) {
        const auto t = kFrameMs * static_cast<std::uint32_t>(i);
        const auto n = static_cast<std::uint8_t>(i);
        const bool key = i % 10 == 0;
        b.Tag(kFlvTagVideo, t,
              flvtest::EnhancedVideoBody(key ? kFlvFrameKey : kFlvFrameInter, kVideoCodedFrames,
                                         kFourccAv01,
                                         key ? enhancedtest::kAv1KeyUnit : Bytes{0x32, 0x10, n}));
        b.Tag(kFlvTagAudio, t,
              flvtest::EnhancedAudioBody(
                  Message(kAudioCodedFrames, kOneTrack, {{kFourccOpus, 0, {0xFC, n}, 0}})));
        // The second Opus track starts late, at 80 ms, and its frames follow from i = 3 on, so its
        // sequence start comes before its data.
        if (i == 2) {
            b.Tag(kFlvTagAudio, t,
                  flvtest::EnhancedAudioBody(
                      Message(kAudioSequenceStart, kOneTrack,
                              {{kFourccOpus, 1, enhancedtest::kOpusHead, 0}})));
        }
        if (i > 2) {
            b.Tag(kFlvTagAudio, t,
                  flvtest::EnhancedAudioBody(
                      Message(kAudioCodedFrames, kOneTrack, {{kFourccOpus, 1, {0xFC, n, n}, 0}})));
        }
        // The hostile body goes last in its frame, behind good messages of the same time. The 21
        // bodies take frames 0 to 20, which leaves frames 21 to 39 with good messages only.
        if (i < hostile.size()) {
            b.Tag(hostile[i].first, t, hostile[i].second);
        }
    }
    return b.Build();
}

} // namespace robustness
