// The MP3 pin's two types from the first frame header: MPEGLAYER3WAVEFORMAT as Microsoft
// documents it (MPEG-1, 2 and 2.5 at several rates and bit rates, the padding flags), then
// the bare WAVEFORMATEX.
#include "flv/audio_media_type.h"
#include "flv/flv_format.h"
#include "platform/sdk/formats.h"
#include "platform/sdk/media_guids.h"
#include "tests/flv/media_type_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using flvtest::Bytes;

// Builds the media types for one MP3 tag held in memory and compares them with values worked out
// from its frame header. Mp3Types lays out the tag data, lets TagDataReader step over the
// sub-header byte and calls BuildAudioMediaTypes, which must offer the stream. Two tests run the
// same table of headers, one for each of the two types in the order offered, and a third compares
// the first type's raw bytes. The tag header passed in is the same for each case apart from its
// sound format, so rate and channels must come from the frame header.
std::vector<CMediaType> Mp3Types(std::uint8_t soundFormat, const Bytes& frameHeader) {
    // Sized first: g++ 12 under ThreadSanitizer misreads an insert into a one-byte vector.
    Bytes data(1 + frameHeader.size() + 16, 0);
    // The low four bits repeat the 3, 1 and 1 of the tag header below, so byte and struct agree:
    // SoundFormat 2 gives 0x2F.
    data[0] = static_cast<std::uint8_t>(soundFormat << 4 | 0x0F);
    std::copy(frameHeader.begin(), frameHeader.end(), data.begin() + 1);
    TagDataReader r(data);
    const FlvAudioTagHeader header{soundFormat, 3, 1, 1};
    std::vector<CMediaType> types;
    // An EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
    // The callers then assert the number of types before they touch one.
    EXPECT_EQ(
        BuildAudioMediaTypes(*r.file, header, static_cast<std::uint32_t>(data.size()), 1.0, types),
        StreamVerdict::kOffered);
    return types;
}

struct Case {
    const char* what;
    std::uint8_t soundFormat;
    Bytes frameHeader;
    DWORD samplesPerSec;
    WORD channels;
    DWORD avgBytesPerSec; // bit rate / 8
    // 144 x bit rate / sample rate for MPEG-1 and 72 x for MPEG-2 and 2.5, rounded down, plus one
    // byte if the header's padding bit is set. For 32 kbit/s at 11025 Hz that is 208.98, so 208,
    // and 209 when padded. The data holds just 16 bytes after the header, so the length cannot be
    // taken from the tag's size.
    WORD blockSize;       // the first frame's length
    // OFF needs both a whole number of bytes per frame and a clear padding bit; a set bit gives
    // ISO even where the division is exact, as in the 385-byte case.
    DWORD paddingFlags;
};

const Case kCases[] = {
    // 144 x 128000 / 44100 is no whole number of bytes: the padding bit varies, as ISO says.
    {"MPEG-1 44100 Hz 128 kbit/s joint stereo",
     kFlvSoundMp3,
     {0xFF, 0xFB, 0x90, 0x64},
     44100,
     2,
     16000,
     417,
     MPEGLAYER3_FLAG_PADDING_ISO},
    {"the same, a padded frame",
     kFlvSoundMp3,
     {0xFF, 0xFB, 0x92, 0x64},
     44100,
     2,
     16000,
     418,
     MPEGLAYER3_FLAG_PADDING_ISO},
    // Whole frames: no frame is ever padded.
    {"MPEG-1 48000 Hz 128 kbit/s mono",
     kFlvSoundMp3,
     {0xFF, 0xFB, 0x94, 0xC4},
     48000,
     1,
     16000,
     384,
     MPEGLAYER3_FLAG_PADDING_OFF},
    {"MPEG-1 32000 Hz 64 kbit/s stereo",
     kFlvSoundMp3,
     {0xFF, 0xFB, 0x58, 0x04},
     32000,
     2,
     8000,
     288,
     MPEGLAYER3_FLAG_PADDING_OFF},
    {"MPEG-1 48000 Hz padded although whole",
     kFlvSoundMp3,
     {0xFF, 0xFB, 0x96, 0xC4},
     48000,
     1,
     16000,
     385,
     MPEGLAYER3_FLAG_PADDING_ISO},
    {"MPEG-2 24000 Hz 64 kbit/s",
     kFlvSoundMp3,
     {0xFF, 0xF3, 0x84, 0x44},
     24000,
     2,
     8000,
     192,
     MPEGLAYER3_FLAG_PADDING_OFF},
    {"MPEG-2 22050 Hz 32 kbit/s mono",
     kFlvSoundMp3,
     {0xFF, 0xF3, 0x40, 0xC4},
     22050,
     1,
     4000,
     104,
     MPEGLAYER3_FLAG_PADDING_ISO},
    // MPEG 2.5: FLV's 11 kHz MP3 (SoundFormat 2) and its 8 kHz MP3 (SoundFormat 14).
    {"MPEG 2.5 11025 Hz 32 kbit/s padded",
     kFlvSoundMp3,
     {0xFF, 0xE3, 0x42, 0x64},
     11025,
     2,
     4000,
     209,
     MPEGLAYER3_FLAG_PADDING_ISO},
    {"MPEG 2.5 8000 Hz 16 kbit/s mono",
     kFlvSoundMp38k,
     {0xFF, 0xE3, 0x28, 0xC4},
     8000,
     1,
     2000,
     144,
     MPEGLAYER3_FLAG_PADDING_OFF},
    {"MPEG 2.5 8000 Hz 32 kbit/s",
     kFlvSoundMp38k,
     {0xFF, 0xE3, 0x48, 0x04},
     8000,
     2,
     4000,
     288,
     MPEGLAYER3_FLAG_PADDING_OFF},
};

TEST(Mp3MediaTypeTest, FirstTypeIsMpegLayer3WaveFormatOfTheFirstFrame) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::vector<CMediaType> types = Mp3Types(c.soundFormat, c.frameHeader);
        ASSERT_EQ(types.size(), 2u);
        const CMediaType& type = types.front();
        EXPECT_EQ(type.majortype, MEDIATYPE_Audio);
        EXPECT_EQ(type.subtype, kSubtypeMp3);
        EXPECT_EQ(type.formattype, FORMAT_WaveFormatEx);
        // The 18 bytes of WAVEFORMATEX and the 12 extra ones that cbSize announces below.
        ASSERT_EQ(type.cbFormat, 30u);
        const auto f = FormatOf<MPEGLAYER3WAVEFORMAT>(type);
        EXPECT_EQ(f.wfx.wFormatTag, WAVE_FORMAT_MPEGLAYER3);
        EXPECT_EQ(f.wfx.nChannels, c.channels);
        EXPECT_EQ(f.wfx.nSamplesPerSec, c.samplesPerSec);
        EXPECT_EQ(f.wfx.nAvgBytesPerSec, c.avgBytesPerSec);
        // In this type the frame length is in nBlockSize and the alignment is 1; the second type
        // has no such field and carries the length in nBlockAlign.
        EXPECT_EQ(f.wfx.nBlockAlign, 1);
        EXPECT_EQ(f.wfx.wBitsPerSample, 0);
        EXPECT_EQ(f.wfx.cbSize, 12);
        EXPECT_EQ(f.wID, MPEGLAYER3_ID_MPEG);
        EXPECT_EQ(f.fdwFlags, c.paddingFlags);
        EXPECT_EQ(f.nBlockSize, c.blockSize);
        EXPECT_EQ(f.nFramesPerBlock, 1);
        EXPECT_EQ(f.nCodecDelay, 0);
    }
}

TEST(Mp3MediaTypeTest, SecondTypeIsTheBareWaveFormat) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::vector<CMediaType> types = Mp3Types(c.soundFormat, c.frameHeader);
        ASSERT_EQ(types.size(), 2u);
        const CMediaType& type = types.back();
        EXPECT_EQ(type.subtype, kSubtypeMp3);
        // Exactly a WAVEFORMATEX with nothing after it, which is why cbSize must be 0 here.
        ASSERT_EQ(type.cbFormat, 18u);
        const auto wfx = FormatOf<WAVEFORMATEX>(type);
        EXPECT_EQ(wfx.wFormatTag, WAVE_FORMAT_MPEGLAYER3);
        EXPECT_EQ(wfx.nSamplesPerSec, c.samplesPerSec);
        EXPECT_EQ(wfx.nAvgBytesPerSec, c.avgBytesPerSec);
        EXPECT_EQ(wfx.nBlockAlign, c.blockSize);
        EXPECT_EQ(wfx.cbSize, 0);
    }
}

// The field checks above read through the struct, so a wrong packing or field order in its
// declaration could go unnoticed there; comparing raw bytes shows it.
TEST(Mp3MediaTypeTest, BlockHasThePublishedByteLayout) {
    // MPEG-1 44100 Hz 128 kbit/s, little-endian fields at the offsets of mmreg.h.
    const std::vector<CMediaType> types = Mp3Types(kFlvSoundMp3, {0xFF, 0xFB, 0x90, 0x64});
    ASSERT_EQ(types.size(), 2u);
    const Bytes block(types.front().pbFormat, types.front().pbFormat + types.front().cbFormat);
    // Low byte first: 44100 is 0xAC44 and appears as 44 AC, 16000 is 0x3E80 and appears as 80 3E.
    // The four zero bytes of fdwFlags are the ISO padding flag.
    const Bytes expected = {0x55, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x80,
                            0x3E, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0C, 0x00, // WAVEFORMATEX
                            0x01, 0x00,                                           // wID
                            0x00, 0x00, 0x00, 0x00,                               // fdwFlags
                            0xA1, 0x01,                                           // nBlockSize 417
                            0x01, 0x00,                                           // nFramesPerBlock
                            0x00, 0x00};                                          // nCodecDelay
    EXPECT_EQ(block, expected);
}

} // namespace
