// Media types of enhanced FLV tracks: each codec's format block against the published
// layouts, with configuration records and frame headers taken from Debian's FFmpeg
// encoders (libaom-av1, libvpx-vp9, libvpx, libopus, flac, ac3, eac3), the legacy codecs
// equal to their legacy pins, and the speaker masks of MultichannelConfig.
#include "flv/audio_media_type.h"
#include "flv/enhanced_audio_media_type.h"
#include "flv/enhanced_flv_format.h"
#include "flv/enhanced_video_media_type.h"
#include "flv/multichannel_config.h"
#include "flv/video_media_type.h"
#include "platform/sdk/enhanced_media_ids.h"
#include "platform/sdk/media_guids.h"
#include "tests/flv/enhanced_codec_samples.h"
#include "tests/flv/media_type_fixture.h"
#include "tests/hevc/x265_parameter_sets.h"
#include "tests/support/byte_writer.h"
#include "tests/support/enhanced_flv_builder.h"
#include "tests/support/flv_builder.h"

#include <gtest/gtest.h>

namespace {

using flvtest::Bytes;
using flvtest::Concat;
using namespace enhancedtest;

// Builds the media types offered for enhanced FLV tracks and checks verdict, header fields and
// trailing setup bytes. Each playback format is driven by a FourCC plus raw bytes: Video and Audio
// pack them into an input struct, call the builder once and hand back the verdict with whatever
// was built, so the tests can examine refusals as well as offers. For codecs that also exist in
// plain FLV, the expected type is not written out but built by the legacy builder from the same
// record. Speaker layouts come from ReadMultichannelConfig and are passed to Audio, which joins
// the two halves. Tail needs a format block at least as long as the header it skips, so the tests
// assert cbFormat before they call it.
Bytes Tail(const CMediaType& type, std::size_t header) {
    return Bytes(type.pbFormat + header, type.pbFormat + type.cbFormat);
}

// Holds one build's outcome. The NAL configuration is kept beside the type because the builder
// returns it separately, and the VVC, AVC and HEVC tests compare it too.
struct VideoResult {
    StreamVerdict verdict;
    CMediaType type;
    NalStreamConfig config;
};

// Starts from a fresh config and type on each call, so nothing carries over between cases. The
// verdict is returned unasserted; a caller must check for kOffered before it reads the format
// block.
VideoResult Video(std::uint32_t fourcc, const Bytes& start, const Bytes& key,
                  FilterMetadataValues metadata = {}) {
    EnhancedVideoInput input;
    input.fourcc = fourcc;
    input.sequenceStart = start;
    input.keyFrame = key;
    input.metadata = metadata;
    VideoResult r;
    r.verdict = BuildEnhancedVideoType(input, r.config, r.type);
    return r;
}

TEST(EnhancedMediaTypeTest, Av1Vp9Vp8InVideoInfo2WithTheirRecords) {
    struct Case {
        const char* name;
        std::uint32_t fourcc;
        Bytes start, key;
        GUID subtype;
        LONG width, height;
        DWORD aspectX, aspectY;
        Bytes tail;
    };
    // Drops the first four bytes of the record. Both vp09 cases still expect the full kVpcC as
    // their tail, so the builder has to put the missing version bytes back.
    const Bytes vpcWithoutBox(kVpcC.begin() + 4, kVpcC.end());
    // The aspect columns are the frame size in lowest terms: 352x288 divided by 32 is 11:9, and
    // 320x240 divided by 80 is 4:3. A track with no record gets an empty tail, even when its size
    // was read from a key frame.
    const Case cases[] = {
        {"av01 from its record", kFourccAv01, kAv1c, {}, kSubtypeAv01, 320, 240, 4, 3, kAv1c},
        {"av01 from a key frame's sequence header",
         kFourccAv01,
         {},
         kAv1KeyUnit,
         kSubtypeAv01,
         320,
         240,
         4,
         3,
         {}},
        {"vp09 with the box version", kFourccVp09, kVpcC, kVp9Key, kSubtypeVp90, 352, 288, 11, 9,
         kVpcC},
        {"vp09 without the box version", kFourccVp09, vpcWithoutBox, kVp9Key, kSubtypeVp90, 352,
         288, 11, 9, kVpcC},
        {"vp08 without a record", kFourccVp08, {}, kVp8Key, kSubtypeVp80, 176, 144, 11, 9, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VideoResult r = Video(c.fourcc, c.start, c.key);
        ASSERT_EQ(r.verdict, StreamVerdict::kOffered);
        EXPECT_EQ(r.type.majortype, MEDIATYPE_Video);
        EXPECT_EQ(r.type.subtype, c.subtype);
        EXPECT_EQ(r.type.formattype, FORMAT_VideoInfo2);
        // Must stop the case on a mismatch, because FormatOf and Tail below read the block on the
        // strength of this length.
        ASSERT_EQ(r.type.cbFormat, sizeof(VIDEOINFOHEADER2) + c.tail.size());
        const auto vih2 = FormatOf<VIDEOINFOHEADER2>(r.type);
        // biSize covers the bitmap header alone and stays 40 whether or not a codec record follows
        // the block.
        EXPECT_EQ(vih2.bmiHeader.biSize, 40u);
        EXPECT_EQ(vih2.bmiHeader.biWidth, c.width);
        EXPECT_EQ(vih2.bmiHeader.biHeight, c.height);
        // A FourCC subtype carries its code in the GUID's first field, so the compression code and
        // the subtype have to agree.
        EXPECT_EQ(vih2.bmiHeader.biCompression, c.subtype.Data1);
        EXPECT_EQ(vih2.rcSource.right, c.width);
        EXPECT_EQ(vih2.rcSource.bottom, c.height);
        EXPECT_EQ(vih2.dwPictAspectRatioX, c.aspectX);
        EXPECT_EQ(vih2.dwPictAspectRatioY, c.aspectY);
        EXPECT_EQ(Tail(r.type, sizeof(VIDEOINFOHEADER2)), c.tail);
    }
}

TEST(EnhancedMediaTypeTest, VideoWaitsForWhatItsTypeNeeds) {
    EXPECT_EQ(Video(kFourccAv01, {}, {}).verdict, StreamVerdict::kWantedAgain);
    // Neither input holds a sequence header: the record ends after its four fixed bytes, and 0x12
    // 0x00 is an empty temporal delimiter. Having some bytes is not enough to give AV1 a size.
    EXPECT_EQ(Video(kFourccAv01, {0x81, 0, 0, 0}, {0x12, 0x00}).verdict,
              StreamVerdict::kWantedAgain);
    // The VP9 record carries no frame size, so without a key frame or metadata the track has to
    // wait.
    EXPECT_EQ(Video(kFourccVp09, kVpcC, {}).verdict, StreamVerdict::kWantedAgain);
    EXPECT_EQ(Video(kFourccAvc1, {}, {}).verdict, StreamVerdict::kWantedAgain);
    EXPECT_EQ(Video(kFourccVvc1, {}, {}).verdict, StreamVerdict::kWantedAgain);
    // An unknown FourCC is turned down for good rather than asked for again, even with a
    // well-formed AV1 record beside it.
    EXPECT_EQ(Video(0x41424344u, kAv1c, {}).verdict, StreamVerdict::kNotWanted);
    // A VP9 key frame whose header cannot be read keeps the metadata's size.
    FilterMetadataValues metadata;
    metadata.width = 640;
    metadata.height = 360;
    // 0x82 marks a VP9 key frame, but the next byte is not the start of the sync code, so no size
    // can be read from it. The record is empty as well, which leaves the metadata as the sole
    // source.
    const VideoResult r = Video(kFourccVp09, {}, {0x82, 0x00}, metadata);
    ASSERT_EQ(r.verdict, StreamVerdict::kOffered);
    EXPECT_EQ(FormatOf<VIDEOINFOHEADER2>(r.type).bmiHeader.biWidth, 640);
}

// A VVCDecoderConfigurationRecord written by hand from ISO/IEC 14496-15 11.2.4.2: 4-byte
// lengths, PTL present (one sublayer, one constraint byte), 1920x1080, no arrays.
TEST(EnhancedMediaTypeTest, VvcInMpeg2VideoInfoWithTheWholeRecord) {
    // The size sits near the end: 0x0780 is 1920 and 0x0438 is 1080. It differs from the
    // metadata's 1280x720 on purpose, so the test shows that the record wins.
    const Bytes withPtl = {0xFF, 0x00, 0x11, 0x1F, 0x01, 0x02, 0x33, 0x80,
                           0x00, 0x07, 0x80, 0x04, 0x38, 0x00, 0x00, 0x00};
    // The low three bits of 0xFA are 01 and 0: a length size of 1 + 1 = 2 bytes, and no PTL. With
    // no PTL the record has no picture size, and the metadata's 1280x720 is used.
    const Bytes withoutPtl = {0xFA, 0x00}; // 2-byte lengths
    FilterMetadataValues metadata;
    metadata.width = 1280;
    metadata.height = 720;
    metadata.frameRate = 25;
    struct Case {
        const Bytes* record;
        LONG width, height;
        DWORD lengthSize;
    };
    for (const Case& c : {Case{&withPtl, 1920, 1080, 4}, Case{&withoutPtl, 1280, 720, 2}}) {
        SCOPED_TRACE(c.width);
        const VideoResult r = Video(kFourccVvc1, *c.record, {}, metadata);
        ASSERT_EQ(r.verdict, StreamVerdict::kOffered);
        EXPECT_EQ(r.type.subtype, kSubtypeVvc1);
        EXPECT_EQ(r.type.formattype, FORMAT_MPEG2Video);
        // Measured with the header constant because sizeof(MPEG2VIDEOINFO) also counts the first
        // element of the sequence header array, where the record itself begins.
        ASSERT_EQ(r.type.cbFormat, kMpeg2VideoInfoHeaderSize + c.record->size());
        const auto info = FormatOf<MPEG2VIDEOINFO>(r.type);
        EXPECT_EQ(info.hdr.bmiHeader.biWidth, c.width);
        EXPECT_EQ(info.hdr.bmiHeader.biHeight, c.height);
        EXPECT_EQ(info.hdr.bmiHeader.biCompression, kSubtypeVvc1.Data1);
        // 25 frames per second in 100 ns units: 10,000,000 / 25 = 400,000.
        EXPECT_EQ(info.hdr.AvgTimePerFrame, 400000);
        // For this format dwFlags carries the NAL length size. The same number must reach r.config
        // below, or the type and the stream's configuration would disagree on how to split
        // samples.
        EXPECT_EQ(info.dwFlags, c.lengthSize);
        EXPECT_EQ(info.cbSequenceHeader, c.record->size());
        EXPECT_EQ(Tail(r.type, kMpeg2VideoInfoHeaderSize), *c.record);
        EXPECT_EQ(r.config.nalLengthSize, static_cast<LONGLONG>(c.lengthSize));
    }
    // 0xFF announces a PTL, but the record ends one byte later. A truncated record makes the track
    // wait; it is not refused outright.
    EXPECT_EQ(Video(kFourccVvc1, {0xFF, 0x00}, {}).verdict, StreamVerdict::kWantedAgain);
}

// avc1 and hvc1 offer what the legacy sequence header tag of the same record offers.
TEST(EnhancedMediaTypeTest, Avc1AndHvc1AreTheirLegacyTypes) {
    const Bytes sps = {0x67, 0x42, 0xC0, 0x1E, 0xDA, 0x02, 0x80, 0xBF, 0xE5, 0x84};
    const Bytes avcRecord = flvtest::AvcDecoderConfig({sps}, {{0x68, 0xCE, 0x38, 0x80}});
    const std::vector<Bytes> units = flvtest::SplitStartCodes(hevctest::kX265Cif25);
    // The three units are indexed on the next line, so any other count has to stop the test here.
    ASSERT_EQ(units.size(), 3u);
    const Bytes hevcRecord = flvtest::HevcDecoderConfig({units[0]}, {units[1]}, {units[2]});
    FilterMetadataValues metadata;
    metadata.frameRate = 30;
    for (const bool avc : {true, false}) {
        SCOPED_TRACE(avc ? "avc1" : "hvc1");
        const Bytes& record = avc ? avcRecord : hevcRecord;
        const std::uint8_t codec = avc ? kFlvCodecAvc : kFlvCodecHevc13;
        // Five bytes precede the record in a legacy tag: frame type 1 in the high nibble with the
        // codec in the low one, packet type 0 for a sequence header, and a three-byte composition
        // time of zero.
        const Bytes legacyTag =
            Concat({{static_cast<std::uint8_t>(0x10 | codec), 0, 0, 0, 0}, record});
        TagDataReader reader(legacyTag);
        CMediaType legacy;
        NalStreamConfig legacyConfig;
        HevcStreamSetup setup;
        // The size counts the whole tag, the five leading bytes included, not just the record.
        const auto size = static_cast<std::uint32_t>(legacyTag.size());
        const StreamVerdict expected =
            avc ? BuildAvcMediaType(*reader.file, size, metadata, 0, legacyConfig, legacy)
                : BuildHevcMediaType(*reader.file, size, codec, metadata, setup, legacyConfig,
                                     legacy);
        // Without this check, two builders that both failed could compare as equal and the test
        // would pass.
        ASSERT_EQ(expected, StreamVerdict::kOffered);
        const VideoResult r = Video(avc ? kFourccAvc1 : kFourccHvc1, record, {}, metadata);
        ASSERT_EQ(r.verdict, StreamVerdict::kOffered);
        // The legacy type is the expected value as a whole, so a change to either builder alone
        // shows up here.
        EXPECT_TRUE(r.type == legacy);
        EXPECT_EQ(r.config.nalLengthSize, legacyConfig.nalLengthSize);
        // The parameter sets are compared apart from the type because they are returned in the
        // configuration.
        EXPECT_EQ(r.config.parameterSets, legacyConfig.parameterSets);
    }
}

// Keeps the full list of offered types and a copy of its first entry. When nothing was offered,
// type stays default-constructed and has no format block to read.
struct AudioResult {
    StreamVerdict verdict;
    CMediaType type; // the preferred one
    std::vector<CMediaType> types;
};

// Leaving out the layout stands for a track without a MultichannelConfig, which is the plain
// WAVEFORMATEX case.
AudioResult Audio(std::uint32_t fourcc, const Bytes& start, const Bytes& frame,
                  std::optional<ChannelLayout> layout = std::nullopt) {
    EnhancedAudioInput input;
    input.fourcc = fourcc;
    input.sequenceStart = start;
    input.firstFrame = frame;
    input.layout = layout;
    AudioResult r;
    r.verdict = BuildEnhancedAudioType(input, r.types);
    // A refused or waiting track may leave the list empty, and calling front() on an empty vector
    // is undefined.
    if (!r.types.empty()) {
        r.type = r.types.front();
    }
    return r;
}

TEST(EnhancedMediaTypeTest, AudioFormatBlocks) {
    // The expected FLAC setup data: marker, block header, STREAMINFO. 0x80 sets the last-block
    // flag on block type 0, and 0x22 is the 34-byte length.
    const Bytes flacMarked = Concat({{'f', 'L', 'a', 'C', 0x80, 0x00, 0x00, 0x22}, kStreamInfo});
    // The same bytes with the last-block flag clear, as when more metadata blocks would follow.
    // The builder has to set the flag, since STREAMINFO is the one block it passes on.
    const Bytes flacUnmarkedBlock =
        Concat({{'f', 'L', 'a', 'C', 0x00, 0x00, 0x00, 0x22}, kStreamInfo});
    struct Case {
        const char* name;
        std::uint32_t fourcc;
        Bytes start, frame;
        GUID subtype;
        WORD tag;
        DWORD rate;
        WORD channels, bits;
        DWORD avgBytes;
        Bytes tail;
    };
    // All three FLAC inputs must give the same 42-byte tail. Opus without a record gets a made-up
    // stereo head whose bytes 0x80 0xBB are 48000 in little-endian order. The E-AC-3 rate comes
    // from a 556-byte frame of 1536 samples: 127706 bits per second after truncation, then 15963
    // bytes per second.
    const Case cases[] = {
        {"Opus with its OpusHead",
         kFourccOpus,
         kOpusHead,
         {},
         kSubtypeOpus,
         0x704F,
         48000,
         2,
         0,
         0,
         kOpusHead},
        {"Opus with an empty OpusHead",
         kFourccOpus,
         {},
         {},
         kSubtypeOpus,
         0x704F,
         48000,
         2,
         0,
         0,
         {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2, 0, 0, 0x80, 0xBB, 0, 0, 0, 0, 0}},
        {"FLAC, the bare STREAMINFO",
         kFourccFlac,
         kStreamInfo,
         {},
         kSubtypeFlac,
         0xF1AC,
         44100,
         2,
         16,
         0,
         flacMarked},
        {"FLAC, marker and STREAMINFO",
         kFourccFlac,
         Concat({{'f', 'L', 'a', 'C'}, kStreamInfo}),
         {},
         kSubtypeFlac,
         0xF1AC,
         44100,
         2,
         16,
         0,
         flacMarked},
        {"FLAC, marker, block header and STREAMINFO",
         kFourccFlac,
         flacUnmarkedBlock,
         {},
         kSubtypeFlac,
         0xF1AC,
         44100,
         2,
         16,
         0,
         flacMarked},
        {"AC-3 from its frame",
         kFourccAc3,
         {},
         kAc3Frame,
         kSubtypeDolbyAc3,
         0x2000,
         48000,
         6,
         0,
         48000,
         {}},
        {"E-AC-3 from its frame after an empty SequenceStart",
         kFourccEac3,
         {},
         kEac3Frame,
         kSubtypeDolbyDdPlus,
         0x2000,
         44100,
         2,
         0,
         556 * 8 * 44100 / 1536 / 8,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AudioResult r = Audio(c.fourcc, c.start, c.frame);
        ASSERT_EQ(r.verdict, StreamVerdict::kOffered);
        EXPECT_EQ(r.type.majortype, MEDIATYPE_Audio);
        EXPECT_EQ(r.type.subtype, c.subtype);
        EXPECT_EQ(r.type.formattype, FORMAT_WaveFormatEx);
        ASSERT_EQ(r.type.cbFormat, sizeof(WAVEFORMATEX) + c.tail.size());
        const auto wfx = FormatOf<WAVEFORMATEX>(r.type);
        EXPECT_EQ(wfx.wFormatTag, c.tag);
        EXPECT_EQ(wfx.nSamplesPerSec, c.rate);
        EXPECT_EQ(wfx.nChannels, c.channels);
        EXPECT_EQ(wfx.wBitsPerSample, c.bits);
        EXPECT_EQ(wfx.nAvgBytesPerSec, c.avgBytes);
        // cbSize is the tail alone. It is zero for AC-3 and E-AC-3, whose block is still a
        // complete WAVEFORMATEX.
        EXPECT_EQ(wfx.cbSize, c.tail.size());
        EXPECT_EQ(Tail(r.type, sizeof(WAVEFORMATEX)), c.tail);
    }
}

TEST(EnhancedMediaTypeTest, AudioRefusesWhatIsNotTheCodecs) {
    // Opus data that is present but is no OpusHead is refused, while missing data is accepted and
    // filled in, as the format block test shows.
    EXPECT_EQ(Audio(kFourccOpus, {1, 2, 3}, {}).verdict, StreamVerdict::kNotWanted);
    // 35 bytes are one too many for a bare STREAMINFO, and zeros do not start with the fLaC
    // marker, so neither accepted form fits.
    EXPECT_EQ(Audio(kFourccFlac, Bytes(35, 0), {}).verdict, StreamVerdict::kNotWanted);
    // Unlike Opus, FLAC has no default setup to fall back on, so the track waits for its
    // STREAMINFO.
    EXPECT_EQ(Audio(kFourccFlac, {}, {}).verdict, StreamVerdict::kWantedAgain);
    EXPECT_EQ(Audio(kFourccAc3, {}, {}).verdict, StreamVerdict::kWantedAgain);
    // An E-AC-3 frame under ac-3 and the reverse: the FourCC is not trusted over the frame.
    EXPECT_EQ(Audio(kFourccAc3, {}, kEac3Frame).verdict, StreamVerdict::kWantedAgain);
    EXPECT_EQ(Audio(kFourccEac3, {}, kAc3Frame).verdict, StreamVerdict::kWantedAgain);
    // Sync word and stream version are good; just the top two bits of 0xC0, the reserved sample
    // rate code, make this frame unusable.
    EXPECT_EQ(Audio(kFourccAc3, {}, {0x0B, 0x77, 0, 0, 0xC0, 0x40}).verdict,
              StreamVerdict::kWantedAgain); // fscod 3
    EXPECT_EQ(Audio(0x61626364, kOpusHead, {}).verdict, StreamVerdict::kNotWanted);
}

TEST(EnhancedMediaTypeTest, SpeakerMaskMakesWaveFormatExtensible) {
    // 0x3F has six bits set, matching the six channels declared here and the six in kAc3Frame.
    // Both matches are needed for the extensible form.
    const auto layout = ReadMultichannelConfig(flvtest::MultichannelNative(6, 0x3F));
    ASSERT_TRUE(layout.has_value());
    const AudioResult r = Audio(kFourccAc3, {}, kAc3Frame, layout);
    ASSERT_EQ(r.verdict, StreamVerdict::kOffered);
    EXPECT_EQ(r.type.subtype, kSubtypeDolbyAc3);
    ASSERT_EQ(r.type.cbFormat, sizeof(WaveFormatExtensibleLayout));
    const auto ext = FormatOf<WaveFormatExtensibleLayout>(r.type);
    EXPECT_EQ(ext.Format.wFormatTag, kWaveFormatExtensible);
    // 22 is the size of the extensible part: 40 bytes in all less the 18 of WAVEFORMATEX.
    EXPECT_EQ(ext.Format.cbSize, 22);
    EXPECT_EQ(ext.Format.nChannels, 6);
    EXPECT_EQ(ext.dwChannelMask, 0x3Fu);
    // The format tag now says extensible, so the codec is identified by SubFormat, which has to
    // repeat the subtype.
    EXPECT_EQ(ext.SubFormat, kSubtypeDolbyAc3);
    // The setup data follows the extensible part: Opus 5.1 needs its own OpusHead.
    const Bytes head6 = {'O',  'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 6, 0, 0, 0x80,
                         0xBB, 0,   0,   0,   1,   4,   2,   0,   4, 1, 2, 3, 5};
    const AudioResult opus = Audio(kFourccOpus, head6, {}, layout);
    ASSERT_EQ(opus.type.cbFormat, sizeof(WaveFormatExtensibleLayout) + head6.size());
    // cbSize counts everything after WAVEFORMATEX, so the setup data is added to the 22 bytes
    // rather than replacing them.
    EXPECT_EQ(FormatOf<WaveFormatExtensibleLayout>(opus.type).Format.cbSize, 22 + head6.size());
    EXPECT_EQ(Tail(opus.type, sizeof(WaveFormatExtensibleLayout)), head6);
    // A layout whose count disagrees with the stream's keeps the plain form.
    const AudioResult stereo = Audio(kFourccOpus, kOpusHead, {}, layout);
    // The OpusHead says two channels and the layout six. The track is still offered, without a
    // speaker mask.
    EXPECT_EQ(stereo.type.cbFormat, sizeof(WAVEFORMATEX) + kOpusHead.size());
}

TEST(EnhancedMediaTypeTest, MultichannelConfigMasks) {
    struct Case {
        const char* name;
        Bytes body;
        std::uint16_t channels;
        std::optional<std::uint32_t> mask;
    };
    // A mask is given only when it describes the stream exactly. Custom channels 0, 1, 2, 3, 9 and
    // 10 set bits 0x0F, 0x200 and 0x400, together 0x60F. The pair {1, 0} gets none, because a mask
    // implies ascending channel order. 0x80003 matches its count of three, yet bit 19 has no
    // speaker position in a Windows mask.
    const Case cases[] = {
        {"native 5.1", flvtest::MultichannelNative(6, 0x3F), 6, 0x3F},
        {"native with a top-side speaker", flvtest::MultichannelNative(3, 0x80003), 3,
         std::nullopt},
        {"native mask and count disagree", flvtest::MultichannelNative(2, 0x3F), 2, std::nullopt},
        {"custom 5.1 in mask order", flvtest::MultichannelCustom({0, 1, 2, 3, 9, 10}), 6, 0x60F},
        {"custom out of mask order", flvtest::MultichannelCustom({1, 0}), 2, std::nullopt},
        {"custom with an unknown channel", flvtest::MultichannelCustom({0, 1, 0xFF}), 3,
         std::nullopt},
        {"custom with LFE2", flvtest::MultichannelCustom({0, 1, 18}), 3, std::nullopt},
        {"unspecified", flvtest::MultichannelUnspecified(2), 2, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = ReadMultichannelConfig(c.body);
        ASSERT_TRUE(layout.has_value());
        // The channel count survives even where the mask is dropped, so the caller can still
        // compare it with the stream's.
        EXPECT_EQ(layout->channels, c.channels);
        EXPECT_EQ(layout->speakerMask, c.mask);
    }
    // These bodies give no layout at all, unlike the maskless ones above: three custom channels
    // with two listed, a native mask of three bytes instead of four, and a count of zero.
    EXPECT_FALSE(ReadMultichannelConfig(Bytes{kChannelOrderCustom, 3, 0, 1}).has_value());
    EXPECT_FALSE(ReadMultichannelConfig(Bytes{kChannelOrderNative, 2, 0, 0, 3}).has_value());
    EXPECT_FALSE(ReadMultichannelConfig(Bytes{kChannelOrderUnspecified, 0}).has_value());
}

// mp4a and .mp3 offer what the legacy AAC sequence header and MP3 tags offer: for MP3 both
// of its types, in the legacy pin's order.
TEST(EnhancedMediaTypeTest, Mp4aAndMp3AreTheirLegacyTypes) {
    const Bytes asc = {0x12, 0x10};
    Bytes mp3 = {0xFF, 0xFB, 0x90, 0x64};
    // Pads the header to one whole frame: 144 * 128000 / 44100 is 417 after truncation.
    mp3.resize(417, 0);
    for (const bool aac : {true, false}) {
        SCOPED_TRACE(aac ? "mp4a" : ".mp3");
        const std::uint8_t format = aac ? kFlvSoundAac : kFlvSoundMp3;
        // The low nibble 0xF holds rate 3, 16-bit and stereo, the same values as the 3, 1, 1
        // passed to the legacy builder below. AAC has a second byte, 0x00 for a sequence header;
        // MP3 data starts right after the first.
        const Bytes legacyTag = aac ? Concat({{0xAF, 0x00}, asc}) : Concat({{0x2F}, mp3});
        TagDataReader reader(legacyTag);
        std::vector<CMediaType> legacy;
        ASSERT_EQ(BuildAudioMediaTypes(*reader.file, FlvAudioTagHeader{format, 3, 1, 1},
                                       static_cast<std::uint32_t>(legacyTag.size()), 1.0, legacy),
                  StreamVerdict::kOffered);
        // AAC is described by its SequenceStart and MP3 by its first frame, so each is passed in a
        // different argument.
        const AudioResult r = aac ? Audio(kFourccMp4a, asc, {}) : Audio(kFourccMp3, {}, mp3);
        ASSERT_EQ(r.verdict, StreamVerdict::kOffered);
        // The fixed counts catch a type lost from both builders at once, which comparing the lists
        // with each other would miss. The second check keeps the loop below within both lists.
        ASSERT_EQ(r.types.size(), aac ? 1u : 2u);
        ASSERT_EQ(r.types.size(), legacy.size());
        for (std::size_t i = 0; i < legacy.size(); ++i) {
            EXPECT_TRUE(r.types[i] == legacy[i]);
        }
    }
    // Without an AudioSpecificConfig the mp4a track has nothing to build from and waits.
    EXPECT_EQ(Audio(kFourccMp4a, {}, {}).verdict, StreamVerdict::kWantedAgain);
}

} // namespace
