// Audio media types built from FLV audio tags: header-derived types, MP3 refinement, AAC configs.
#include "flv/audio_media_type.h"
#include "flv/flv_format.h"
#include "platform/sdk/formats.h"
#include "platform/sdk/media_guids.h"
#include "tests/flv/media_type_fixture.h"

#include <gtest/gtest.h>

namespace {

using flvtest::Bytes;

struct AudioResult {
    StreamVerdict verdict;
    CMediaType type;
};

AudioResult BuildAudio(std::uint8_t format, std::uint8_t rate, std::uint8_t size,
                       std::uint8_t channels, const Bytes& payload, double dataRate = 1.0) {
    Bytes data = {static_cast<std::uint8_t>((format << 4) | (rate << 2) | (size << 1) | channels)};
    data.insert(data.end(), payload.begin(), payload.end());
    TagDataReader r(data);
    const FlvAudioTagHeader header{format, rate, size, channels};
    AudioResult result;
    result.verdict = BuildAudioMediaType(*r.file, header, static_cast<std::uint32_t>(data.size()),
                                         dataRate, result.type);
    return result;
}

TEST(AudioMediaTypeTest, HeaderDerivedTypes) {
    struct Case {
        std::uint8_t format, rate, size, channels;
        GUID subtype;
        WORD formatTag;
        DWORD samplesPerSec;
        WORD bits, nChannels;
    };
    const Case cases[] = {
        {kFlvSoundPcm, 0, 0, 0, MEDIASUBTYPE_PCM, 1, 5512, 8, 1},
        {kFlvSoundPcm, 3, 1, 1, MEDIASUBTYPE_PCM, 1, 44100, 16, 2},
        {kFlvSoundAdpcm, 1, 1, 0, kSubtypeFlashAdpcm, 0, 11025, 16, 1},
        {kFlvSoundNellymoser8k, 2, 1, 0, kSubtypeNellymoser, 0, 8000, 16, 1},
        {kFlvSoundNellymoser, 2, 1, 0, kSubtypeNellymoser, 0, 22050, 16, 1},
        {kFlvSoundMp3, 3, 1, 1, kSubtypeMp3, 0x55, 44100, 16, 2}, // no frame header follows
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << &c - &cases[0]);
        const auto r = BuildAudio(c.format, c.rate, c.size, c.channels, Bytes(8, 0));
        ASSERT_EQ(r.verdict, StreamVerdict::kOffered);
        EXPECT_EQ(r.type.majortype, MEDIATYPE_Audio);
        EXPECT_EQ(r.type.subtype, c.subtype);
        EXPECT_EQ(r.type.formattype, FORMAT_WaveFormatEx);
        ASSERT_EQ(r.type.cbFormat, 18u);
        const auto wfx = FormatOf<WAVEFORMATEX>(r.type);
        EXPECT_EQ(wfx.wFormatTag, c.formatTag);
        EXPECT_EQ(wfx.nSamplesPerSec, c.samplesPerSec);
        EXPECT_EQ(wfx.wBitsPerSample, c.bits);
        EXPECT_EQ(wfx.nChannels, c.nChannels);
        EXPECT_EQ(wfx.nAvgBytesPerSec, 0u);
    }
}

TEST(AudioMediaTypeTest, Mp3FrameHeaderRefinesTheType) {
    auto r = BuildAudio(kFlvSoundMp3, 3, 1, 1, {0xFF, 0xFB, 0x90, 0x64, 0, 0});
    ASSERT_EQ(r.verdict, StreamVerdict::kOffered);
    EXPECT_EQ(FormatOf<WAVEFORMATEX>(r.type).nBlockAlign, 417);
    // Layer II: MPEG1WAVEFORMAT under the MPEG audio subtype.
    r = BuildAudio(kFlvSoundMp3, 3, 1, 1, {0xFF, 0xFD, 0x90, 0x64, 0, 0});
    ASSERT_EQ(r.verdict, StreamVerdict::kOffered);
    EXPECT_EQ(r.type.subtype, kSubtypeMpegAudio);
    EXPECT_EQ(r.type.cbFormat, 40u);
}

TEST(AudioMediaTypeTest, RejectedFormatsAreNotLookedForAgain) {
    for (std::uint8_t format : {3, 4, 7, 8, 9, 11, 12, 13, 14, 15}) {
        SCOPED_TRACE(::testing::Message() << int{format});
        const auto r = BuildAudio(format, 3, 1, 1, Bytes(4, 0));
        EXPECT_EQ(r.verdict, StreamVerdict::kNotWanted) << int{format};
        EXPECT_EQ(r.type.subtype, GUID_NULL);
    }
}

TEST(AudioMediaTypeTest, AacSequenceHeader) {
    // Object type 2 (LC), sampling index 4 (44100), channel configuration 2.
    const auto r = BuildAudio(kFlvSoundAac, 3, 1, 1, {kFlvAacSequenceHeader, 0x12, 0x10}, 128);
    ASSERT_EQ(r.verdict, StreamVerdict::kOffered);
    EXPECT_EQ(r.type.subtype, kSubtypeAac);
    ASSERT_EQ(r.type.cbFormat, 20u);
    const auto wfx = FormatOf<WAVEFORMATEX>(r.type);
    EXPECT_EQ(wfx.wFormatTag, 0xFF);
    EXPECT_EQ(wfx.nSamplesPerSec, 44100u);
    EXPECT_EQ(wfx.nChannels, 2);
    EXPECT_EQ(wfx.wBitsPerSample, 16);
    EXPECT_EQ(wfx.cbSize, 2);
    EXPECT_EQ(wfx.nAvgBytesPerSec, 16000u);
    EXPECT_EQ(wfx.nBlockAlign, 0);
    EXPECT_EQ(r.type.pbFormat[18], 0x12);
    EXPECT_EQ(r.type.pbFormat[19], 0x10);
}

TEST(AudioMediaTypeTest, AacCasesThatOfferNothing) {
    struct Case {
        Bytes payload;
        StreamVerdict verdict;
    };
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

TEST(AudioMediaTypeTest, AacConfigBlockHoldsWhatCbSizeSays) {
    struct Case {
        std::size_t configBytes; // present in the data
        std::uint32_t dataSize;  // claimed by the tag
        ULONG kept;
    };
    for (const Case& c : {Case{2, 0xFFFFFF, 2},          // cut short by the end of the data
                          Case{70000, 70002, 0xFFFF}}) { // more than cbSize can count
        SCOPED_TRACE(::testing::Message() << c.configBytes << " config bytes");
        Bytes data = {0xAF, kFlvAacSequenceHeader, 0x12, 0x10};
        data.resize(2 + c.configBytes, 0x5A);
        TagDataReader r(data);
        CMediaType type;
        const FlvAudioTagHeader header{kFlvSoundAac, 3, 1, 1};
        ASSERT_EQ(BuildAudioMediaType(*r.file, header, c.dataSize, 1.0, type),
                  StreamVerdict::kOffered);
        EXPECT_EQ(type.cbFormat, sizeof(WAVEFORMATEX) + c.kept) << c.configBytes;
        EXPECT_EQ(FormatOf<WAVEFORMATEX>(type).cbSize, c.kept) << c.configBytes;
    }
}

} // namespace
