// Every valid MPEG audio header against the published tables, and format blocks from real
// encoder frames. The expectations are worked out here from the tables as the standards
// print them (one row per index), not from the reader's own tables.
#include "platform/sdk/formats.h"
#include "platform/sdk/media_guids.h"
#include "platform/source/memory_async_reader.h"
#include "reader/base_splitter_file_ex.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// ISO/IEC 11172-3 and 13818-3 bit-rate table in kbit/s, one row per bit-rate index 1..14:
// MPEG-1 Layer I, II, III; MPEG-2 and 2.5 Layer I; MPEG-2 and 2.5 Layers II and III.
constexpr int kPublishedKbps[14][5] = {
    {32, 32, 32, 32, 8},       {64, 48, 40, 48, 16},      {96, 56, 48, 56, 24},
    {128, 64, 56, 64, 32},     {160, 80, 64, 80, 40},     {192, 96, 80, 96, 48},
    {224, 112, 96, 112, 56},   {256, 128, 112, 128, 64},  {288, 160, 128, 144, 80},
    {320, 192, 160, 160, 96},  {352, 224, 192, 176, 112}, {384, 256, 224, 192, 128},
    {416, 320, 256, 224, 144}, {448, 384, 320, 256, 160},
};

struct Version {
    int code; // the two version bits
    bool mpeg1;
    int ratesHz[3]; // by sampling-rate index
};
constexpr Version kVersions[] = {
    {3, true, {44100, 48000, 32000}},
    {2, false, {22050, 24000, 16000}},
    {0, false, {11025, 12000, 8000}},
};

struct Expected {
    int bitrate;
    int frameSize;
    LONGLONG frameDuration;
};

Expected Published(const Version& v, int layer, int bitrateIndex, int rateHz, int padding) {
    const int column = v.mpeg1 ? layer - 1 : (layer == 1 ? 3 : 4);
    const int bitrate = kPublishedKbps[bitrateIndex - 1][column] * 1000;
    int frameSize = 0;
    int samples = 0;
    if (layer == 1) { // 4-byte slots
        frameSize = (12 * bitrate / rateHz + padding) * 4;
        samples = 384;
    } else if (layer == 3 && !v.mpeg1) { // half the samples of an MPEG-1 Layer III frame
        frameSize = 72 * bitrate / rateHz + padding;
        samples = 576;
    } else {
        frameSize = 144 * bitrate / rateHz + padding;
        samples = 1152;
    }
    return {bitrate, frameSize, static_cast<LONGLONG>(samples) * 10'000'000 / rateHz};
}

std::vector<BYTE> HeaderBytes(unsigned word) {
    return {static_cast<BYTE>(word >> 24), static_cast<BYTE>(word >> 16),
            static_cast<BYTE>(word >> 8), static_cast<BYTE>(word)};
}

struct Parsed {
    bool ok = false;
    MpegAudioHeader header{};
    CMediaType type;
};

Parsed Parse(const std::vector<BYTE>& bytes, bool withType = true) {
    auto source = CMemoryAsyncReader::Create(bytes);
    HRESULT hr = E_FAIL;
    CBaseSplitterFileEx file(source.Get(), hr, 2048);
    Parsed p;
    p.ok = file.ReadMpegAudioHeader(p.header, 4, true, withType ? &p.type : nullptr);
    return p;
}

WAVEFORMATEX WaveFormat(const CMediaType& type) {
    WAVEFORMATEX wfx{};
    std::memcpy(&wfx, type.pbFormat, sizeof(wfx));
    return wfx;
}

MPEG1WAVEFORMAT Mpeg1Format(const CMediaType& type) {
    MPEG1WAVEFORMAT f{};
    std::memcpy(&f, type.pbFormat, sizeof(f));
    return f;
}

TEST(MpegAudioTables, EveryVersionLayerRateBitrateAndPaddingMatchesThePublishedTables) {
    int checked = 0;
    for (const Version& v : kVersions) {
        for (int layer = 1; layer <= 3; ++layer) {
            for (int rateIndex = 0; rateIndex < 3; ++rateIndex) {
                for (int bitrateIndex = 1; bitrateIndex <= 14; ++bitrateIndex) {
                    for (int padding = 0; padding <= 1; ++padding) {
                        const unsigned word = (0x7FFu << 21) | (unsigned(v.code) << 19) |
                                              (unsigned(4 - layer) << 17) | (1u << 16) |
                                              (unsigned(bitrateIndex) << 12) |
                                              (unsigned(rateIndex) << 10) |
                                              (unsigned(padding) << 9);
                        const int rate = v.ratesHz[rateIndex];
                        const Expected e = Published(v, layer, bitrateIndex, rate, padding);
                        SCOPED_TRACE(testing::Message()
                                     << "version " << v.code << " layer " << layer << " rate "
                                     << rate << " bit-rate index " << bitrateIndex << " padding "
                                     << padding);
                        const Parsed p = Parse(HeaderBytes(word));
                        ASSERT_TRUE(p.ok);
                        EXPECT_EQ(p.header.layer, layer);
                        EXPECT_EQ(p.header.samplingRate, rate);
                        EXPECT_EQ(p.header.frameSize, e.frameSize);
                        EXPECT_EQ(p.header.frameDuration, e.frameDuration);
                        EXPECT_EQ(p.header.bytesPerSecond, e.bitrate / 8);

                        const WAVEFORMATEX wfx = WaveFormat(p.type);
                        EXPECT_EQ(wfx.nSamplesPerSec, DWORD(rate));
                        EXPECT_EQ(wfx.nAvgBytesPerSec, DWORD(e.bitrate / 8));
                        EXPECT_EQ(wfx.nBlockAlign, e.frameSize);
                        if (layer == 3) {
                            EXPECT_EQ(p.type.subtype, kSubtypeMp3);
                            EXPECT_EQ(p.type.cbFormat, sizeof(WAVEFORMATEX));
                        } else {
                            EXPECT_EQ(p.type.subtype, kSubtypeMpegAudio);
                            ASSERT_EQ(p.type.cbFormat, sizeof(MPEG1WAVEFORMAT));
                            const MPEG1WAVEFORMAT f = Mpeg1Format(p.type);
                            EXPECT_EQ(f.dwHeadBitrate, DWORD(e.bitrate));
                            EXPECT_EQ(f.fwHeadLayer, layer == 1 ? 1 : 2);
                        }
                        const Parsed bare = Parse(HeaderBytes(word), false);
                        ASSERT_TRUE(bare.ok);
                        EXPECT_EQ(bare.header.frameSize, e.frameSize);
                        ++checked;
                    }
                }
            }
        }
    }
    EXPECT_EQ(checked, 3 * 3 * 3 * 14 * 2);
}

// First header bytes of frames written by FFmpeg 5.1:
//   ffmpeg -f lavfi -i sine=f=440:d=0.3 -f lavfi -i sine=f=1234:d=0.3
//          -filter_complex amerge=inputs=2 -ar R -c:a ENCODER ... -f mp2|mp3
struct RealFrame {
    BYTE bytes[4];
    WORD channels;
    WORD blockAlign;
    WORD headLayer; // 0 for Layer III (no MPEG1WAVEFORMAT)
    DWORD headBitrate;
    WORD headMode;
    WORD headModeExt;
    WORD headEmphasis;
    WORD headFlags;
};
constexpr RealFrame kRealFrames[] = {
    // libtwolame 44.1 kHz 192k dual_channel, error_protection, copyright, original
    {{0xFF, 0xFC, 0xA0, 0x8C}, 2, 626, 2, 192000, 4, 1, 1, 2 | 4 | 8 | 16},
    // libtwolame 32 kHz 96k joint_stereo (pink noise and 3 kHz), mode extension 1
    {{0xFF, 0xFD, 0x68, 0x50}, 2, 432, 2, 96000, 2, 2, 1, 16},
    // mp2 44.1 kHz 192k stereo, second frame (padded)
    {{0xFF, 0xFD, 0xA2, 0x04}, 2, 627, 2, 192000, 1, 1, 1, 4 | 16},
    // the same frame with its private bit and emphasis 50/15 set by hand
    {{0xFF, 0xFD, 0xA3, 0x05}, 2, 627, 2, 192000, 1, 1, 2, 1 | 4 | 16},
    // libtwolame 22.05 kHz 32k mono, error_protection, original
    {{0xFF, 0xF4, 0x40, 0xC4}, 1, 208, 2, 32000, 8, 1, 1, 4 | 8},
    // libtwolame 24 kHz 64k mono, copyright
    {{0xFF, 0xF5, 0x84, 0xC8}, 1, 384, 2, 64000, 8, 1, 1, 2},
    // libmp3lame 44.1 kHz 128k joint stereo, second frame (padded)
    {{0xFF, 0xFB, 0x92, 0x44}, 2, 418, 0, 0, 0, 0, 0, 0},
    // libmp3lame 22.05 kHz 32k mono, second frame (padded)
    {{0xFF, 0xF3, 0x42, 0xC4}, 1, 105, 0, 0, 0, 0, 0, 0},
};

TEST(MpegAudioTables, FormatBlocksOfRealFrames) {
    for (const RealFrame& frame : kRealFrames) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << unsigned(frame.bytes[2]) << " " << unsigned(frame.bytes[3]));
        const Parsed p = Parse({frame.bytes, frame.bytes + 4});
        ASSERT_TRUE(p.ok);
        const WAVEFORMATEX wfx = WaveFormat(p.type);
        EXPECT_EQ(wfx.nChannels, frame.channels);
        EXPECT_EQ(wfx.nBlockAlign, frame.blockAlign);
        if (frame.headLayer == 0) {
            EXPECT_EQ(p.type.cbFormat, sizeof(WAVEFORMATEX));
            continue;
        }
        ASSERT_EQ(p.type.cbFormat, sizeof(MPEG1WAVEFORMAT));
        const MPEG1WAVEFORMAT f = Mpeg1Format(p.type);
        EXPECT_EQ(f.fwHeadLayer, frame.headLayer);
        EXPECT_EQ(f.dwHeadBitrate, frame.headBitrate);
        EXPECT_EQ(f.fwHeadMode, frame.headMode);
        EXPECT_EQ(f.fwHeadModeExt, frame.headModeExt);
        EXPECT_EQ(f.wHeadEmphasis, frame.headEmphasis);
        EXPECT_EQ(f.fwHeadFlags, frame.headFlags);
    }
}

TEST(MpegAudioTables, EveryModeExtensionHasItsOwnFlag) {
    const WORD expected[4] = {1, 2, 4, 8};
    for (unsigned ext = 0; ext < 4; ++ext) {
        // MPEG-1 Layer II, 192 kbit/s, 44.1 kHz, joint stereo.
        const unsigned word = 0xFFFDA040u | (ext << 4);
        const Parsed p = Parse(HeaderBytes(word));
        ASSERT_TRUE(p.ok) << ext;
        EXPECT_EQ(Mpeg1Format(p.type).fwHeadModeExt, expected[ext]) << ext;
    }
}

} // namespace
