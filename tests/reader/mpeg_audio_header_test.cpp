// MPEG audio frame headers: sizes and durations, format blocks, reserved values and sync.
#include "platform/sdk/formats.h"
#include "platform/sdk/media_guids.h"
#include "platform/source/memory_async_reader.h"
#include "reader/base_splitter_file_ex.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Runs ReadMpegAudioHeader on short byte strings and checks the decoded fields, the frame's size
// and duration, and the media type built from them. Parse gives each input a fresh source and
// reader and returns all the results in one value, with the position where the reader stopped.
// Inputs are literal bytes or come from Header, which packs fields into the four header bytes.
// Durations are in units of 100 ns.
struct Parsed {
    bool ok = false;
    MpegAudioHeader header{};
    CMediaType type;
    LONGLONG posAfter = 0;
};

Parsed Parse(std::vector<BYTE> bytes, int scanLength = 4, bool allowMpeg25 = false) {
    auto source = CMemoryAsyncReader::Create(std::move(bytes));
    HRESULT hr;
    CBaseSplitterFileEx file(source.Get(), hr, 2048);
    Parsed p;
    // The type starts out empty, which lets the rejection test see whether a refused header wrote
    // to it.
    p.ok = file.ReadMpegAudioHeader(p.header, scanLength, allowMpeg25, &p.type);
    p.posAfter = file.GetPos();
    return p;
}

// Header bytes from fields: version (2 bits), layer code (2), bitrate index, sampling index,
// channel mode; protection off, no padding.
std::vector<BYTE> Header(int version, int layerCode, int bitrateIndex, int samplingIndex,
                         int channelMode = 0, int emphasis = 0) {
    // Layer codes run backwards: 3 is Layer I, 2 is Layer II, 1 is Layer III. Fields are not
    // masked, so a value too large for its width would spill into the next field.
    const unsigned word = (0x7FFu << 21) | (version << 19) | (layerCode << 17) | (1u << 16) |
                          (bitrateIndex << 12) | (samplingIndex << 10) | (channelMode << 6) |
                          emphasis;
    return {static_cast<BYTE>(word >> 24), static_cast<BYTE>(word >> 16),
            static_cast<BYTE>(word >> 8), static_cast<BYTE>(word)};
}

TEST(MpegAudioHeaderTest, Mpeg1Layer3) {
    // 0x90 holds bit-rate index 9 and sampling index 0, which for this version and layer mean 128
    // kbit/s and 44100 Hz.
    const auto p = Parse({0xFF, 0xFB, 0x90, 0x64});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.header.layer, 3);
    EXPECT_EQ(p.header.samplingRate, 44100);
    EXPECT_EQ(p.header.bytesPerSecond, 16000);
    // 144 * 128000 / 44100 is 417.96, and the fraction is dropped.
    EXPECT_EQ(p.header.frameSize, 417);
    // 1152 samples at 44100 Hz last 261224.49 units, again cut to a whole number.
    EXPECT_EQ(p.header.frameDuration, 261224);
    EXPECT_EQ(p.posAfter, 4);
    EXPECT_EQ(p.type.majortype, MEDIATYPE_Audio);
    EXPECT_EQ(p.type.subtype, FourccGuid(0x55));
    EXPECT_EQ(p.type.formattype, FORMAT_WaveFormatEx);
    ASSERT_EQ(p.type.cbFormat, 18u);
    WAVEFORMATEX wfx;
    std::memcpy(&wfx, p.type.pbFormat, sizeof(wfx));
    EXPECT_EQ(wfx.wFormatTag, 0x55);
    EXPECT_EQ(wfx.nChannels, 2);
    EXPECT_EQ(wfx.nSamplesPerSec, 44100u);
    EXPECT_EQ(wfx.nAvgBytesPerSec, 16000u);
    EXPECT_EQ(wfx.nBlockAlign, 417);
    EXPECT_EQ(wfx.wBitsPerSample, 0);
    EXPECT_EQ(wfx.cbSize, 0);
}

TEST(MpegAudioHeaderTest, FrameSizesAndDurationsAcrossVersionsAndLayers) {
    struct Case {
        int version, layerCode, bitrateIndex, samplingIndex;
        int frameSize;
        LONGLONG frameDuration;
        ULONG formatBytes;
    };
    const Case cases[] = {
        {kMpegVersion2, 1, 8, 1, 192, 240000, 18},   // MPEG-2 Layer III, 24 kHz, 64 kbit/s
        {kMpegVersion2, 2, 8, 1, 384, 480000, 40},   // MPEG-2 Layer II, 1152 samples
        {kMpegVersion1, 3, 1, 2, 48, 120000, 40},    // MPEG-1 Layer I, 32 kHz, 32 kbit/s
        {kMpegVersion1, 2, 14, 1, 1152, 240000, 40}, // MPEG-1 Layer II, 48 kHz, 384 kbit/s
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frameSize);
        const auto p = Parse(Header(c.version, c.layerCode, c.bitrateIndex, c.samplingIndex));
        ASSERT_TRUE(p.ok) << c.frameSize;
        EXPECT_EQ(p.header.frameSize, c.frameSize);
        EXPECT_EQ(p.header.frameDuration, c.frameDuration);
        EXPECT_EQ(p.type.cbFormat, c.formatBytes);
    }
}

TEST(MpegAudioHeaderTest, Layer1FormatBlock) {
    const auto p = Parse(Header(kMpegVersion1, 3, 1, 2, kMpegSingleChannel));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.type.subtype, FourccGuid(0x50));
    MPEG1WAVEFORMAT f;
    ASSERT_EQ(p.type.cbFormat, sizeof(f));
    std::memcpy(&f, p.type.pbFormat, sizeof(f));
    EXPECT_EQ(f.wfx.wFormatTag, 0x50);
    // The bytes that follow the WAVEFORMATEX: 40 - 18.
    EXPECT_EQ(f.wfx.cbSize, 22);
    EXPECT_EQ(f.wfx.nChannels, 1);
    EXPECT_EQ(f.wfx.nBlockAlign, 48);
    EXPECT_EQ(f.fwHeadLayer, 1);
    EXPECT_EQ(f.dwHeadBitrate, 32000u);
    EXPECT_EQ(f.fwHeadMode, 8);    // single channel
    EXPECT_EQ(f.fwHeadModeExt, 1); // mode extension 0
    // Stored one higher than the header field, so emphasis 0 becomes 1.
    EXPECT_EQ(f.wHeadEmphasis, 1);
    EXPECT_EQ(f.fwHeadFlags, 16); // MPEG-1, protection bit set, no other flags
    EXPECT_EQ(f.dwPTSLow, 0u);
}

TEST(MpegAudioHeaderTest, RejectsReservedAndFreeFormatValuesAndLeavesTheTypeAlone) {
    const std::vector<BYTE> cases[] = {
        Header(kMpegVersion1, 1, 0, 0),       // free format
        Header(kMpegVersion1, 1, 15, 0),      // bit-rate index 15
        Header(kMpegVersion1, 1, 9, 3),       // sampling index 3
        Header(kMpegVersion1, 1, 9, 0, 0, 2), // emphasis 2
        Header(kMpegVersion1, 0, 9, 0),       // layer 0
        {0xFF, 0xEB, 0x90, 0x64},             // version 1 (reserved), only with 2.5 admitted
        {0xFF, 0xE3, 0x90, 0x64},             // MPEG 2.5 not admitted
        {0x00, 0xFF, 0xFB, 0x90},             // sync one byte late with a scan length of 4
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << &bytes - &cases[0]);
        // 0xEB has the top eleven sync bits but not the twelfth. Admitting 2.5 for this row makes
        // the reserved version the reason for the refusal.
        const auto p = Parse(bytes, 4, bytes[1] == 0xEB);
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p.type.majortype, GUID_NULL);
        EXPECT_EQ(p.type.cbFormat, 0u);
    }
}

TEST(MpegAudioHeaderTest, ScansForSyncAndAdmitsMpeg25WhenAsked) {
    auto p = Parse({0x00, 0x12, 0xFF, 0xFB, 0x90, 0x64}, 6);
    ASSERT_TRUE(p.ok);
    // The scan length includes the header itself: sync is found at offset 2 and the four bytes end
    // at 6.
    EXPECT_EQ(p.posAfter, 6);

    p = Parse({0xFF, 0xE3, 0x88, 0xC0}, 4, true); // MPEG 2.5 Layer III, 64 kbit/s, 8 kHz mono
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.header.samplingRate, 8000);
    // 72 * 64000 / 8000 = 576 bytes, and 576 samples at 8000 Hz last 72 ms.
    EXPECT_EQ(p.header.frameSize, 576);
    EXPECT_EQ(p.header.frameDuration, 720000);
}

TEST(MpegAudioHeaderTest, TruncatedHeaderFails) {
    // The sync bits are complete here, but the two bytes with the bit rate and the channel mode
    // are not there.
    EXPECT_FALSE(Parse({0xFF, 0xFB}).ok);
    EXPECT_FALSE(Parse({}).ok);
}

} // namespace
