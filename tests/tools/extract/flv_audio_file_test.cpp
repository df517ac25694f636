// The one-stream FLV that extract writes for Nellymoser and Speex: the sub-header that states
// the pin's type again, and the tag layout.
#include "tools/extract/flv_audio_file.h"

#include "platform/sdk/formats.h"
#include "platform/sdk/media_guids.h"

#include <gtest/gtest.h>

namespace {

CMediaType AudioType(const GUID& subtype, DWORD samplesPerSec, WORD channels) {
    WAVEFORMATEX wave{};
    wave.nSamplesPerSec = samplesPerSec;
    wave.nChannels = channels;
    wave.wBitsPerSample = 16;
    CMediaType type;
    type.majortype = MEDIATYPE_Audio;
    type.subtype = subtype;
    type.formattype = FORMAT_WaveFormatEx;
    EXPECT_TRUE(type.SetFormat(reinterpret_cast<const BYTE*>(&wave), sizeof wave));
    return type;
}

TEST(FlvAudioFileTest, SoundHeaderStatesThePinsType) {
    struct Case {
        GUID subtype;
        DWORD rate;
        WORD channels;
        std::optional<std::uint8_t> header;
    };
    const Case cases[] = {
        {kSubtypeNellymoser, 16000, 1, 0x42}, // format 4, 16 bits, mono
        {kSubtypeNellymoser, 8000, 1, 0x52},  // format 5
        {kSubtypeNellymoser, 22050, 1, 0x6A}, // format 6, 22 kHz
        {kSubtypeNellymoser, 44100, 2, 0x6F}, // 44 kHz stereo
        {kSubtypeNellymoser, 32000, 1, std::nullopt},
        {kSubtypeSpeex, 16000, 1, 0xB2}, // format 11, rate code 0 as FLV says
        {kSubtypeMp3, 44100, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << &c - &cases[0]);
        EXPECT_EQ(FlvSoundHeaderOf(AudioType(c.subtype, c.rate, c.channels)), c.header);
    }
}

TEST(FlvAudioFileTest, TagLayout) {
    const std::uint8_t payload[] = {0xAA, 0xBB};
    const auto tag = FlvAudioTag(0xB2, 0x12345678, payload);
    ASSERT_TRUE(tag);
    const std::vector<std::uint8_t> expected = {
        8,    0x00, 0x00, 0x03, // audio, DataSize 3
        0x34, 0x56, 0x78, 0x12, // time: low 24 bits, then the extension byte
        0,    0,    0,          // StreamID
        0xB2, 0xAA, 0xBB,       // sub-header, payload
        0,    0,    0,    14};  // PreviousTagSize
    EXPECT_EQ(*tag, expected);
    EXPECT_FALSE(FlvAudioTag(0xB2, 0, std::vector<std::uint8_t>(0xFFFFFF)));
}

} // namespace
