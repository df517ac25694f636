#include "tests/robustness/enhanced_corpus.h"

#include "tests/flv/enhanced_codec_samples.h"
#include "tests/hevc/x265_parameter_sets.h"
#include "tests/support/enhanced_flv_builder.h"
#include "tests/support/flv_builder.h"

namespace robustness {

namespace {

using flvtest::Bytes;
using flvtest::EnhancedMessage;
using flvtest::EnhancedPacket;

constexpr int kFrames = 40;
constexpr std::uint32_t kFrameMs = 40;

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
    b.Tag(kFlvTagAudio, 0,
          flvtest::EnhancedAudioBody(
              Message(kAudioMultichannelConfig, kOneTrack,
                      {{kFourccOpus, 1, flvtest::MultichannelNative(2, 0x3), 0}})));
    b.Tag(kFlvTagAudio, 0,
          flvtest::EnhancedAudioBody(
              Message(kAudioSequenceStart, kOneTrack, {{kFourccMp4a, 2, {0x12, 0x10}, 0}})));
    for (int i = 0; i < kFrames; ++i) {
        const auto t = kFrameMs * static_cast<std::uint32_t>(i);
        const auto n = static_cast<std::uint8_t>(i);
        const bool key = i % 10 == 0;
        EnhancedMessage video = Message(
            kVideoCodedFrames, kManyTracksManyCodecs,
            {{kFourccHvc1, 0, {0, 0, 0, 3, static_cast<std::uint8_t>(key ? 0x26 : 0x02), 1, n}, 40},
             {kFourccAv01, 1, key ? enhancedtest::kAv1KeyUnit : Bytes{0x32, 0x10, n}, 0}});
        video.frameType = key ? kFlvFrameKey : kFlvFrameInter;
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
        if (i == kFrames / 2) {
            b.Tag(kFlvTagVideo, t, flvtest::EnhancedVideoCommandBody(kVideoCommandStartSeek));
        }
    }
    return b.Build();
}

} // namespace robustness
