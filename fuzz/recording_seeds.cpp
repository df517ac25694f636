/*
 * Builds complete FLV files in memory and returns each with the name its seeds are called after.
 * The plain recordings come from one generated file that is cut, doubled or appended to another,
 * or from loops that feed a builder tag by tag. The enhanced ones come from tables of codec codes,
 * configurations and frames, whose rows go through one function for video and one for audio, plus
 * a hand-built multitrack file. Small helpers encode the codes, sizes and first bytes that the tag
 * bodies are joined from. Each built file has its own builder, so no state passes between them.
 */
#include "fuzz/recording_seeds.h"

#include "flv/enhanced_flv_format.h"
#include "flv/flv_format.h"
#include "tests/flv/flv_files.h"
#include "tests/support/byte_writer.h"
#include "tests/support/flv_builder.h"

#include <cstdint>
#include <string_view>
#include <tuple>

namespace {

namespace amf = flvtest::amf;
using flvtest::Bytes;
using flvtest::FlvBuilder;

// Enhanced FLV: the first byte of an audio body with SoundFormat 9 in its high nibble.
constexpr std::uint8_t kExAudio = kFlvSoundExHeader << 4;

// Copies the characters as they are and checks no length, which lets it write the 8-character
// OpusHead signature as well.
Bytes FourCc(std::string_view code) {
    return Bytes(code.begin(), code.end());
}

// Big-endian, with bits above the low 24 dropped: 40 becomes 00 00 28. It serves both for track
// sizes and for composition times.
Bytes Size24(std::size_t size) {
    return {static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 8),
            static_cast<std::uint8_t>(size)};
}

// The packet type takes the low four bits and the frame type the bits from 4 up, so a packet type
// above 15 would change the frame type.
std::uint8_t ExVideoByte(std::uint8_t frameType, std::uint8_t packetType) {
    return static_cast<std::uint8_t>(kEnhancedVideoFlag | frameType << 4 | packetType);
}

// A file of one enhanced video codec: its configuration, key and inter frames in both coded
// forms, the end of sequence; with MP3 audio in the enhanced form between them.
Bytes EnhancedVideoFile(std::string_view code, const Bytes& config) {
    FlvBuilder b;
    const Bytes cc = FourCc(code);
    // For these three codecs a CodedFrames packet has a 24-bit composition time before its data
    // and CodedFramesX leaves it out; the other codecs have no such field.
    const bool nal = code == "avc1" || code == "hvc1" || code == "vvc1";
    b.Tag(kFlvTagVideo, 0,
          flvtest::Concat({{ExVideoByte(kFlvFrameKey, kVideoSequenceStart)}, cc, config}));
    // MP3 needs no configuration, so its sequence start is the FourCC alone.
    b.Tag(kFlvTagAudio, 0, flvtest::Concat({{kExAudio | kAudioSequenceStart}, FourCc(".mp3")}));
    for (std::uint32_t i = 0; i < 8; ++i) {
        // Eight frames with keys at 0 and 4.
        const std::uint8_t frame = i % 4 == 0 ? kFlvFrameKey : kFlvFrameInter;
        // The same AVC units are the payload under each FourCC; what differs between the files is
        // the tag framing and the configuration.
        const Bytes unit = flvfiles::AvcFrame(static_cast<int>(i), frame == kFlvFrameKey);
        // The body and the packet type on the next line must switch on the same parity. For a NAL
        // codec, even frames carry a composition time of 40 ms and odd ones go out as
        // CodedFramesX; if the two disagreed, the first 3 bytes of the unit would be read as a
        // time.
        const Bytes body = nal && i % 2 == 0 ? flvtest::Concat({Size24(40), unit}) : unit;
        const std::uint8_t type = nal && i % 2 == 1 ? kVideoCodedFramesX : kVideoCodedFrames;
        b.Tag(kFlvTagVideo, 40 * i, flvtest::Concat({{ExVideoByte(frame, type)}, cc, body}));
        b.Tag(
            kFlvTagAudio, 40 * i + 20,
            flvtest::Concat({{kExAudio | kAudioCodedFrames}, FourCc(".mp3"), flvfiles::kMp3Frame}));
    }
    // 320 is 8 frames of 40 ms, one step after the last video frame at 280 and past the last audio
    // at 300.
    b.Tag(kFlvTagVideo, 320, flvtest::Concat({{ExVideoByte(kFlvFrameKey, kVideoSequenceEnd)}, cc}));
    return b.Build();
}

// The audio FourCCs, each a sequence start and coded frames, under AVC video.
Bytes EnhancedAudioFile(std::string_view code, const Bytes& config, const Bytes& frame) {
    FlvBuilder b;
    const Bytes cc = FourCc(code);
    // The video is the classic AVC form, so one file mixes old video tags with enhanced audio
    // tags.
    b.NalVideo(0, kFlvFrameKey, kFlvCodecAvc, kFlvAvcSequenceHeader, 0,
               flvtest::AvcDecoderConfig({flvfiles::kSps}, {flvfiles::kPps}));
    b.Tag(kFlvTagAudio, 0, flvtest::Concat({{kExAudio | kAudioSequenceStart}, cc, config}));
    // Video at 0 to 200 ms with keys at 0 and 3, each followed 10 ms later by audio. The same
    // audio frame is repeated each time.
    for (std::uint32_t i = 0; i < 6; ++i) {
        b.NalVideo(40 * i, i % 3 == 0 ? kFlvFrameKey : kFlvFrameInter, kFlvCodecAvc, kFlvAvcNalu, 0,
                   flvfiles::AvcFrame(static_cast<int>(i), i % 3 == 0));
        b.Tag(kFlvTagAudio, 40 * i + 10,
              flvtest::Concat({{kExAudio | kAudioCodedFrames}, cc, frame}));
    }
    return b.Build();
}

// Two AVC tracks in each multitrack form, and a ModEx timestamp offset chained in front.
Bytes EnhancedMultitrackFile() {
    FlvBuilder b;
    const Bytes avc = FourCc("avc1");
    const Bytes config = flvtest::AvcDecoderConfig({flvfiles::kSps}, {flvfiles::kPps});
    // One track where several share a tag: its id, its 24-bit size, then the body. The size is
    // what lets a reader find the next track.
    const auto track = [](std::uint8_t id, const Bytes& body) {
        return flvtest::Concat({{id}, Size24(body.size()), body});
    };
    // In a multitrack tag the first byte says only that it is multitrack. The next byte has the
    // track form in its high nibble and the real packet type in its low one.
    const std::uint8_t many = static_cast<std::uint8_t>(kManyTracks << 4 | kVideoSequenceStart);
    b.Tag(kFlvTagVideo, 0,
          flvtest::Concat({{ExVideoByte(kFlvFrameKey, kVideoMultitrack), many},
                           avc,
                           track(0, config),
                           track(1, config)}));
    // The leading zero composition time is needed because the key frame is sent as CodedFrames.
    const Bytes key = flvtest::Concat({Size24(0), flvfiles::AvcFrame(0, true)});
    const std::uint8_t one = static_cast<std::uint8_t>(kOneTrack << 4 | kVideoCodedFrames);
    // With a single track no size is written: the body after track id 1 runs to the end of the
    // tag.
    b.Tag(kFlvTagVideo, 0,
          flvtest::Concat({{ExVideoByte(kFlvFrameKey, kVideoMultitrack), one}, avc, {1}, key}));
    // Here the FourCC stands before each track, while the many-tracks form above writes it once
    // for all of them.
    const std::uint8_t manyCodecs =
        static_cast<std::uint8_t>(kManyTracksManyCodecs << 4 | kVideoCodedFrames);
    b.Tag(kFlvTagVideo, 40,
          flvtest::Concat({{ExVideoByte(kFlvFrameKey, kVideoMultitrack), manyCodecs},
                           avc,
                           track(0, key),
                           avc,
                           track(1, key)}));
    // ModEx: size byte 2 (3 bytes of data: a 1000 ns offset), then type 0 and the next packet
    // type, CodedFrames.
    b.Tag(kFlvTagVideo, 80,
          flvtest::Concat({{ExVideoByte(kFlvFrameInter, kVideoModEx), 2, 0x00, 0x03, 0xE8,
                            static_cast<std::uint8_t>(0 << 4 | kVideoCodedFrames)},
                           avc,
                           Size24(0),
                           flvfiles::AvcFrame(2, false)}));
    // The audio counterpart of the single-track form, with track id 2 and again no size.
    const std::uint8_t audioOne = static_cast<std::uint8_t>(kOneTrack << 4 | kAudioCodedFrames);
    b.Tag(kFlvTagAudio, 90,
          flvtest::Concat(
              {{kExAudio | kAudioMultitrack, audioOne}, FourCc(".mp3"), {2}, flvfiles::kMp3Frame}));
    return b.Build();
}

} // namespace

std::vector<NamedFile> RecordingFiles() {
    std::vector<NamedFile> files;
    // Shared by the files below and changed before the last one, so the order of its uses and
    // edits matters.
    flvfiles::AvFile plan;
    plan.frames = 40;
    // Audio alone for more tags than discovery's first look, then the video.
    {
        FlvBuilder b;
        b.Script("onMetaData", {{"duration", amf::Number(8.0)}, {"videocodecid", amf::Number(7)}});
        for (std::uint32_t i = 0; i < 120; ++i) {
            b.Audio(23 * i, kFlvSoundMp3, 3, 1, 1, flvfiles::kMp3Frame);
        }
        // The builder has written its own file header, so the generated file's header and first
        // PreviousTagSize are skipped and its tags follow straight on.
        const Bytes tail = flvfiles::AvcAac(plan);
        b.Raw(std::span(tail).subspan(kFlvHeaderSize + kFlvPreviousTagSizeBytes));
        files.emplace_back("late_video", b.Build());
    }
    const Bytes whole = flvfiles::AvcAac(plan);
    // Seven bytes are more than the 4-byte PreviousTagSize that closes an FLV file, so the cut
    // reaches into the last tag.
    files.emplace_back("cut_inside_tag", Bytes(whole.begin(), whole.end() - 7));
    // The file header takes 9 bytes, the first PreviousTagSize 4 and the tag header 11, which
    // leaves 16 bytes for the first tag's body.
    files.emplace_back("cut_inside_header", Bytes(whole.begin(), whole.begin() + 40));
    // A new SPS and AudioSpecificConfig half-way.
    {
        FlvBuilder b;
        Bytes sps2 = flvfiles::kSps;
        // Byte 3 of an SPS NAL unit is level_idc, and 0x28 is level 4.0. The rest of the SPS is
        // untouched, so the new configuration has the same length.
        sps2[3] = 0x28;
        for (int part = 0; part < 2; ++part) {
            // The first part's frames run from 0 to 360 ms, so starting the second at 400 keeps
            // the 40 ms spacing and only the configurations change.
            const std::uint32_t base = 400 * static_cast<std::uint32_t>(part);
            b.NalVideo(
                base, kFlvFrameKey, kFlvCodecAvc, kFlvAvcSequenceHeader, 0,
                flvtest::AvcDecoderConfig({part == 0 ? flvfiles::kSps : sps2}, {flvfiles::kPps}));
            // Both configurations are AAC-LC stereo: 12 10 has frequency index 4 (44.1 kHz), 11 90
            // has index 3 (48 kHz).
            b.Audio(base, kFlvSoundAac, 3, 1, 1,
                    part == 0 ? Bytes{kFlvAacSequenceHeader, 0x12, 0x10}
                              : Bytes{kFlvAacSequenceHeader, 0x11, 0x90});
            for (std::uint32_t i = 0; i < 10; ++i) {
                b.NalVideo(base + 40 * i, i % 5 == 0 ? kFlvFrameKey : kFlvFrameInter, kFlvCodecAvc,
                           kFlvAvcNalu, 0, flvfiles::AvcFrame(static_cast<int>(i), i % 5 == 0));
                b.Audio(base + 40 * i + 10, kFlvSoundAac, 3, 1, 1, flvfiles::kAacFrame);
            }
        }
        files.emplace_back("stream_changes", b.Build());
    }
    // The times restart at 0 half-way, as after an encoder restart.
    {
        FlvBuilder b;
        b.Script("onMetaData", {{"duration", amf::Number(2.0)}});
        b.NalVideo(0, kFlvFrameKey, kFlvCodecAvc, kFlvAvcSequenceHeader, 0,
                   flvtest::AvcDecoderConfig({flvfiles::kSps}, {flvfiles::kPps}));
        for (std::uint32_t i = 0; i < 30; ++i) {
            const std::uint32_t t = 5000 + 40 * (i % 15);
            b.NalVideo(i == 15 ? 0 : t, i % 5 == 0 ? kFlvFrameKey : kFlvFrameInter, kFlvCodecAvc,
                       kFlvAvcNalu, 0, flvfiles::AvcFrame(static_cast<int>(i), i % 5 == 0));
        }
        files.emplace_back("timestamp_restart", b.Build());
    }
    // The second copy keeps its file header, so a reader meets one where it expects a tag.
    files.emplace_back("concatenated", flvtest::Concat({whole, whole}));
    // These settings add to the 40 frames set at the top; the files above are already built and
    // don't see them.
    plan.metadata = true;
    plan.keyframeIndex = true;
    plan.startMs = 3000;
    plan.headersAtZero = true;
    files.emplace_back("late_start_index", flvfiles::AvcAac(plan));
    return files;
}

std::vector<NamedFile> EnhancedFiles() {
    std::vector<NamedFile> files;
    const Bytes avcC = flvtest::AvcDecoderConfig({flvfiles::kSps}, {flvfiles::kPps});
    const Bytes vpcC = {1, 0, 0, 0, 0x00, 0x1F, 0x80, 0x02, 0x02, 0x02, 0x00, 0x00};
    const Bytes av1C = {0x81, 0x00, 0x0C, 0x00, 0x0A, 0x0B, 0x00, 0x00, 0x00, 0x24};
    // The FourCC serves as the tag's code and as the end of the file's name. The two VP codecs
    // share one configuration record.
    const std::pair<std::string_view, Bytes> video[] = {
        {"avc1", avcC},
        {"hvc1", flvtest::HevcDecoderConfig({{0x40, 0x01, 0x0C}}, {{0x42, 0x01, 0x01}},
                                            {{0x44, 0x01, 0xC1}})},
        {"vvc1", {0xFF, 0x00, 0x01, 0x02}},
        {"av01", av1C},
        {"vp09", vpcC},
        {"vp08", vpcC},
    };
    for (const auto& [code, config] : video) {
        files.emplace_back("enhanced_" + std::string(code), EnhancedVideoFile(code, config));
    }
    // 34 bytes is the length of a FLAC STREAMINFO block. The block header in the table below
    // repeats that number, so the two must change together.
    const Bytes flacInfo(34, 0x10);
    const Bytes ac3Frame = {0x0B, 0x77, 0x00, 0x00, 0x14, 0x40, 0x00, 0x00};
    // Each row is file name, FourCC, configuration, frame. The name is separate because a FourCC
    // can contain a dot or a hyphen or differ in case. An empty configuration leaves a sequence
    // start of just the FourCC.
    const std::tuple<std::string_view, std::string_view, Bytes, Bytes> audio[] = {
        {"mp4a", "mp4a", {0x12, 0x10}, {0x21, 0x10, 0x04}},
        {"mp3", ".mp3", {}, flvfiles::kMp3Frame},
        {"opus",
         "Opus",
         flvtest::Concat({FourCc("OpusHead"), {1, 2, 0x38, 0x01, 0x80, 0xBB, 0, 0, 0, 0, 0}}),
         {0xFC, 0xFF, 0xFE}},
        {"flac",
         "fLaC",
         flvtest::Concat({FourCc("fLaC"), {0x80, 0, 0, 34}, flacInfo}),
         {0xFF, 0xF8, 0x69}},
        {"ac3", "ac-3", {}, ac3Frame},
        {"eac3", "ec-3", {}, {0x0B, 0x77, 0x00, 0x3F, 0x3F, 0xE0, 0x00, 0x00}},
    };
    for (const auto& [name, code, config, frame] : audio) {
        files.emplace_back("enhanced_" + std::string(name), EnhancedAudioFile(code, config, frame));
    }
    files.emplace_back("enhanced_multitrack", EnhancedMultitrackFile());
    return files;
}
