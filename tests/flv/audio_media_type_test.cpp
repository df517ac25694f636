// Audio media types built from FLV audio tags: every sound format's type, Microsoft's PCM and
// G.711 block rules, MP3 refinement, AAC configs.
#include "flv/audio_media_type.h"
#include "flv/flv_format.h"
#include "platform/sdk/formats.h"
#include "platform/sdk/media_guids.h"
#include "tests/flv/media_type_fixture.h"

#include <gtest/gtest.h>

namespace {

using flvtest::Bytes;

// Feeds hand-made audio tags to BuildAudioMediaTypes and checks the verdict and the DirectShow
// types that come back. BuildAudio puts the tag header byte before a payload, runs the builder
// over it and returns both results in an AudioResult. type() reads the first entry, so a test has
// to assert that the list isn't empty before calling it. The config size test calls the builder
// itself, because it needs a claimed size that differs from the real one.
struct AudioResult {
    StreamVerdict verdict;
    std::vector<CMediaType> types;
    const CMediaType& type() const { return types.front(); }
};

// The size passed on counts the tag header byte as well as the payload. The default data rate of
// 1.0 is deliberately not zero: the compressed rows of the format table still expect
// nAvgBytesPerSec 0, which shows that those formats don't take it.
AudioResult BuildAudio(std::uint8_t format, std::uint8_t rate, std::uint8_t size,
                       std::uint8_t channels, const Bytes& payload, double dataRate = 1.0) {
    // Format sits in the top four bits, then two bits of rate, one of size and one of channels:
    // AAC (10) with 3, 1, 1 gives 0xA0 + 0x0C + 0x02 + 0x01 = 0xAF.
    Bytes data = {static_cast<std::uint8_t>((format << 4) | (rate << 2) | (size << 1) | channels)};
    data.insert(data.end(), payload.begin(), payload.end());
    TagDataReader r(data);
    const FlvAudioTagHeader header{format, rate, size, channels};
    AudioResult result;
    result.verdict = BuildAudioMediaTypes(*r.file, header, static_cast<std::uint32_t>(data.size()),
                                          dataRate, result.types);
    return result;
}

TEST(AudioMediaTypeTest, EachSoundFormatWithAFormatGetsItsType) {
    struct Case {
        // Raw codes as the tag header holds them: rate 0 to 3 stands for 5512, 11025, 22050 and
        // 44100 Hz, size 0 or 1 for 8 or 16 bits, channels 0 or 1 for mono or stereo. The fields
        // after them are the expected values, which for some formats override these codes: Speex
        // with rate 1 and the stereo bit set still gives 16000 Hz mono.
        std::uint8_t format, rate, size, channels;
        GUID subtype;
        WORD formatTag;
        DWORD samplesPerSec;
        WORD bits, nChannels, blockAlign;
        DWORD avgBytesPerSec;
    };
    const Case cases[] = {
        // Sample formats: nBlockAlign = channels x bits / 8, nAvgBytesPerSec = rate x that.
        {kFlvSoundPcm, 0, 0, 0, MEDIASUBTYPE_PCM, 1, 5512, 8, 1, 1, 5512},
        {kFlvSoundPcm, 3, 1, 1, MEDIASUBTYPE_PCM, 1, 44100, 16, 2, 4, 176400},
        {kFlvSoundPcmLittleEndian, 2, 1, 0, MEDIASUBTYPE_PCM, 1, 22050, 16, 1, 2, 44100},
        {kFlvSoundPcmLittleEndian, 1, 0, 1, MEDIASUBTYPE_PCM, 1, 11025, 8, 2, 2, 22050},
        // G.711: 8 kHz and 8 bits whatever the rate and size bits say.
        {kFlvSoundG711ALaw, 3, 1, 0, kSubtypeALaw, 6, 8000, 8, 1, 1, 8000},
        {kFlvSoundG711MuLaw, 0, 0, 1, kSubtypeMuLaw, 7, 8000, 8, 2, 2, 16000},
        // Compressed formats at their fixed or stated rates.
        {kFlvSoundAdpcm, 1, 1, 0, kSubtypeFlashAdpcm, 0, 11025, 16, 1, 0, 0},
        {kFlvSoundNellymoser16k, 3, 1, 1, kSubtypeNellymoser, 0, 16000, 16, 1, 0, 0},
        {kFlvSoundNellymoser8k, 2, 1, 0, kSubtypeNellymoser, 0, 8000, 16, 1, 0, 0},
        {kFlvSoundNellymoser, 2, 1, 0, kSubtypeNellymoser, 0, 22050, 16, 1, 0, 0},
        {kFlvSoundSpeex, 1, 1, 1, kSubtypeSpeex, 0xA109, 16000, 16, 1, 0, 0},
        // MP3 without a frame header after the tag header: the tag header's values.
        {kFlvSoundMp3, 3, 1, 1, kSubtypeMp3, 0x55, 44100, 16, 2, 0, 0},
        {kFlvSoundMp38k, 3, 1, 0, kSubtypeMp3, 0x55, 8000, 16, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << &c - &cases[0]);
        // Zero bytes can't hold an MPEG frame sync, so the MP3 rows have to fall back on the tag
        // header.
        const auto r = BuildAudio(c.format, c.rate, c.size, c.channels, Bytes(8, 0));
        ASSERT_EQ(r.verdict, StreamVerdict::kOffered);
        ASSERT_EQ(r.types.size(), 1u);
        EXPECT_EQ(r.type().majortype, MEDIATYPE_Audio);
        EXPECT_EQ(r.type().subtype, c.subtype);
        EXPECT_EQ(r.type().formattype, FORMAT_WaveFormatEx);
        // 18 bytes is a bare WAVEFORMATEX with nothing after it, which agrees with the cbSize of 0
        // below. It is asserted before the block is read as that structure.
        ASSERT_EQ(r.type().cbFormat, 18u);
        const auto wfx = FormatOf<WAVEFORMATEX>(r.type());
        EXPECT_EQ(wfx.wFormatTag, c.formatTag);
        EXPECT_EQ(wfx.nSamplesPerSec, c.samplesPerSec);
        EXPECT_EQ(wfx.wBitsPerSample, c.bits);
        EXPECT_EQ(wfx.nChannels, c.nChannels);
        EXPECT_EQ(wfx.nBlockAlign, c.blockAlign);
        EXPECT_EQ(wfx.nAvgBytesPerSec, c.avgBytesPerSec);
        EXPECT_EQ(wfx.cbSize, 0);
    }
}

TEST(AudioMediaTypeTest, MpegLayer2FrameHeaderGivesMpeg1WaveFormat) {
    // 0xFF 0xFD holds the 11 sync bits, then 11 for MPEG-1, 10 for Layer II and 1 for no CRC. The
    // tag says MP3, but the frame header decides the type.
    const auto r = BuildAudio(kFlvSoundMp3, 3, 1, 1, {0xFF, 0xFD, 0x90, 0x64, 0, 0});
    ASSERT_EQ(r.verdict, StreamVerdict::kOffered);
    ASSERT_EQ(r.types.size(), 1u);
    EXPECT_EQ(r.type().subtype, kSubtypeMpegAudio);
    // MPEG1WAVEFORMAT is the 18-byte WAVEFORMATEX plus 22 bytes of MPEG fields.
    EXPECT_EQ(r.type().cbFormat, 40u);
}

TEST(AudioMediaTypeTest, FormatsWithoutADefinitionAreNotLookedForAgain) {
    for (const std::uint8_t format : {9, 12, 13, 15}) { // 15: device-specific
        SCOPED_TRACE(::testing::Message() << int{format});
        const auto r = BuildAudio(format, 3, 1, 1, Bytes(4, 0));
        // kNotWanted gives the stream up, unlike kWantedAgain, which leaves it open for a later
        // tag. No payload could make these formats playable.
        EXPECT_EQ(r.verdict, StreamVerdict::kNotWanted);
        EXPECT_TRUE(r.types.empty());
    }
}

TEST(AudioMediaTypeTest, AacSequenceHeader) {
    // Object type 2 (LC), sampling index 4 (44100), channel configuration 2.
    const auto r = BuildAudio(kFlvSoundAac, 3, 1, 1, {kFlvAacSequenceHeader, 0x12, 0x10}, 128);
    ASSERT_EQ(r.verdict, StreamVerdict::kOffered);
    ASSERT_EQ(r.types.size(), 1u);
    EXPECT_EQ(r.type().subtype, kSubtypeAac);
    ASSERT_EQ(r.type().cbFormat, 20u);
    const auto wfx = FormatOf<WAVEFORMATEX>(r.type());
    EXPECT_EQ(wfx.wFormatTag, 0xFF);
    EXPECT_EQ(wfx.nSamplesPerSec, 44100u);
    EXPECT_EQ(wfx.nChannels, 2);
    EXPECT_EQ(wfx.wBitsPerSample, 16);
    EXPECT_EQ(wfx.cbSize, 2);
    // The data rate is in kilobits per second: 128 x 1000 / 8 = 16000 bytes.
    EXPECT_EQ(wfx.nAvgBytesPerSec, 16000u);
    EXPECT_EQ(wfx.nBlockAlign, 0);
    // The config follows the 18-byte structure unchanged, so its two bytes are at offsets 18 and
    // 19.
    EXPECT_EQ(r.type().pbFormat[18], 0x12);
    EXPECT_EQ(r.type().pbFormat[19], 0x10);
}

// A tag that isn't a sequence header leaves the question open, since the header may still come. A
// sequence header with an unusable config settles it, and the stream is dropped.
TEST(AudioMediaTypeTest, AacCasesThatOfferNothing) {
    struct Case {
        Bytes payload;
        StreamVerdict verdict;
    };
    // The config starts with 5 bits of object type, 4 of sampling index and 4 of channel
    // configuration, so one byte is too short for the 13 bits. 0x17 0x00 reads as 2, 14, 0 and
    // 0x12 0x40 as 2, 4, 8. Index 15 means that a 24-bit rate follows in place of a table entry;
    // in the last row that rate is 0.
    const Case cases[] = {
        {{}, StreamVerdict::kWantedAgain},                                // no packet type
        {{kFlvAacRaw, 0x21, 0x00}, StreamVerdict::kWantedAgain},          // raw frame
        {{kFlvAacSequenceHeader}, StreamVerdict::kNotWanted},             // empty config
        {{kFlvAacSequenceHeader, 0x12}, StreamVerdict::kNotWanted},       // 1-byte config
        {{kFlvAacSequenceHeader, 0x17, 0x00}, StreamVerdict::kNotWanted}, // index 14
        {{kFlvAacSequenceHeader, 0x12, 0x40}, StreamVerdict::kNotWanted}, // 8 channels code
        {{kFlvAacSequenceHeader, 0x17, 0x80, 0, 0, 0}, StreamVerdict::kNotWanted}, // index 15
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << &c - &cases[0]);
        EXPECT_EQ(BuildAudio(kFlvSoundAac, 3, 1, 1, c.payload).verdict, c.verdict);
    }
}

// The kept config is limited by the bytes present, by the size the tag claims and by the 16-bit
// cbSize. cbFormat and cbSize must agree on the result, or a reader of the block would run past
// its end or miss bytes.
TEST(AudioMediaTypeTest, AacConfigBlockHoldsWhatCbSizeSays) {
    struct Case {
        std::size_t configBytes; // present in the data
        std::uint32_t dataSize;  // claimed by the tag
        ULONG kept;
    };
    // In the second row 70002 is the tag header byte, the packet type and 70000 config bytes, of
    // which 65535 are kept, making cbFormat 18 + 65535 = 65553.
    for (const Case& c : {Case{2, 0xFFFFFF, 2},          // cut short by the end of the data
                          Case{70000, 70002, 0xFFFF}}) { // more than cbSize can count
        SCOPED_TRACE(::testing::Message() << c.configBytes << " config bytes");
        Bytes data = {0xAF, kFlvAacSequenceHeader, 0x12, 0x10};
        // The two leading bytes before the config stay, and so do 0x12 0x10, which keep the config
        // valid; just the bytes added after them are filler.
        data.resize(2 + c.configBytes, 0x5A);
        TagDataReader r(data);
        std::vector<CMediaType> types;
        const FlvAudioTagHeader header{kFlvSoundAac, 3, 1, 1};
        ASSERT_EQ(BuildAudioMediaTypes(*r.file, header, c.dataSize, 1.0, types),
                  StreamVerdict::kOffered);
        EXPECT_EQ(types.front().cbFormat, sizeof(WAVEFORMATEX) + c.kept) << c.configBytes;
        EXPECT_EQ(FormatOf<WAVEFORMATEX>(types.front()).cbSize, c.kept) << c.configBytes;
    }
}

} // namespace
