// Describing media types and stream plans, without reading past a format block.
#include "tools/extract/stream_plan.h"
#include "tools/report/media_type_description.h"

#include "platform/sdk/enhanced_media_ids.h"
#include "platform/sdk/extended_color.h"
#include "platform/sdk/formats.h"
#include "platform/sdk/media_guids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A video type of `subtype` whose format block is `info` followed by `tail`.
CMediaType Mpeg2VideoType(const GUID& subtype, const MPEG2VIDEOINFO& info,
                          const std::vector<BYTE>& tail = {}) {
    // Leaves cbSequenceHeader as the caller set it, whatever the length of `tail`, so that a test
    // can make the claimed and the actual size disagree.
    CMediaType video(MEDIATYPE_Video);
    video.SetSubtype(&subtype);
    video.SetFormatType(&FORMAT_MPEG2Video);
    BYTE* block =
        video.AllocFormatBuffer(static_cast<ULONG>(kMpeg2VideoInfoHeaderSize + tail.size()));
    if (!block) {
        // Non-fatal, since the function returns a value; the caller gets a type without a usable
        // block and its own checks go on.
        ADD_FAILURE() << "no format block";
        return video;
    }
    // Copies only the header part, not sizeof(info): MPEG2VIDEOINFO ends in the first element of
    // its sequence header array, and the tail has to begin right there.
    std::memcpy(block, &info, kMpeg2VideoInfoHeaderSize);
    std::copy(tail.begin(), tail.end(), block + kMpeg2VideoInfoHeaderSize);
    return video;
}

// A format block that claims more than it holds is read only as far as it goes.
TEST(MediaTypeDescriptionTest, SizesClaimedBeyondTheBlockAreNotRead) {
    MPEG2VIDEOINFO info{};
    info.hdr.bmiHeader.biWidth = 640;
    info.hdr.bmiHeader.biHeight = 360;
    // A million bytes claimed, four present. Both the description and the plan are expected to
    // stop at four, as each reads the block.
    info.cbSequenceHeader = 1'000'000;
    const CMediaType video = Mpeg2VideoType(kSubtypeH264, info, {0, 0, 0, 1});
    const MediaTypeDescription d = DescribeMediaType(video);
    EXPECT_EQ(d.codec, "H.264");
    EXPECT_EQ(d.fourcc, "H264");
    EXPECT_EQ(d.width, 640);
    EXPECT_EQ(d.decoderConfig.size(), 4u);
    EXPECT_EQ(PlanStream(video).parameterSets.size(), 4u);

    CMediaType audio(MEDIATYPE_Audio);
    audio.SetSubtype(&kSubtypeAac);
    audio.SetFormatType(&FORMAT_WaveFormatEx);
    WAVEFORMATEX wave{};
    wave.nChannels = 2;
    wave.nSamplesPerSec = 44100;
    // The same for audio: cbSize claims 60000 bytes, but the block ends 2 bytes after the
    // structure.
    wave.cbSize = 60000;
    BYTE* block = audio.AllocFormatBuffer(sizeof wave + 2);
    ASSERT_NE(block, nullptr);
    std::memcpy(block, &wave, sizeof wave);
    // An AudioSpecificConfig of two bytes, in bits 00010 0100 0010 000: AAC LC, frequency index 4
    // (44100 Hz), 2 channels, in agreement with the WAVEFORMATEX. It must survive the cut for the
    // plan to be ADTS instead of raw.
    block[sizeof wave] = 0x12;
    block[sizeof wave + 1] = 0x10;
    const MediaTypeDescription a = DescribeMediaType(audio);
    EXPECT_EQ(a.decoderConfig, (std::vector<std::uint8_t>{0x12, 0x10}));
    EXPECT_EQ(PlanStream(audio).kind, StreamKind::kAdts);

    // A block shorter than its structure says nothing.
    CMediaType shortBlock(MEDIATYPE_Video);
    shortBlock.SetFormatType(&FORMAT_VideoInfo);
    // Ten bytes end inside the first RECT of a VIDEOINFOHEADER. They are never filled in, so the
    // size alone has to decide, and the width stays empty instead of becoming 0.
    shortBlock.AllocFormatBuffer(10);
    EXPECT_FALSE(DescribeMediaType(shortBlock).width);
}

// ffprobe's width and height are the displayed size, coded_width and coded_height the bitmap's.
TEST(MediaTypeDescriptionTest, DisplayedAndCodedSize) {
    MPEG2VIDEOINFO info{};
    info.hdr.bmiHeader.biWidth = 1920;
    info.hdr.bmiHeader.biHeight = 1088;
    MediaTypeDescription d = DescribeMediaType(Mpeg2VideoType(kSubtypeAvc1, info));
    EXPECT_EQ(d.height, 1088); // no source rectangle: the whole bitmap
    EXPECT_EQ(d.codedHeight, 1088);

    // Only the rectangle changes between the two descriptions: the displayed height drops to 1080
    // while the coded height still comes from biHeight, 1088.
    info.hdr.rcSource = RECT{0, 0, 1920, 1080};
    d = DescribeMediaType(Mpeg2VideoType(kSubtypeAvc1, info));
    EXPECT_EQ(d.width, 1920);
    EXPECT_EQ(d.height, 1080);
    EXPECT_EQ(d.codedWidth, 1920);
    EXPECT_EQ(d.codedHeight, 1088);
}

// The types have no format block, and the major type is video even for the audio subtypes, so the
// rows show what the subtype alone decides. H264 needs nothing more to be Annex B, whereas AVC1
// falls back to raw here.
TEST(MediaTypeDescriptionStreamPlanTest, WhatEachTypeBecomes) {
    const struct {
        const GUID* subtype;
        StreamKind kind;
        const char* extension;
    } cases[] = {
        {&kSubtypeH264, StreamKind::kAnnexB, "h264"},
        {&kSubtypeHvc1, StreamKind::kAnnexB, "hevc"},
        {&kSubtypeHm91, StreamKind::kAnnexB, "hevc"},
        {&kSubtypeHevc, StreamKind::kAnnexB, "hevc"},
        {&kSubtypeMp3, StreamKind::kAsIs, "mp3"},
        {&kSubtypeMpegAudio, StreamKind::kAsIs, "mp2"},
        {&kSubtypeAvc1, StreamKind::kRaw, "raw"},
        {&kSubtypeFlv4, StreamKind::kRaw, "raw"},
        {&kSubtypeNellymoser, StreamKind::kRaw, "raw"},
        // AAC and PCM without a usable format block.
        {&kSubtypeAac, StreamKind::kRaw, "raw"},
        {&MEDIASUBTYPE_PCM, StreamKind::kRaw, "raw"},
    };
    for (const auto& c : cases) {
        // The address difference gives the row's index, as the rows have no name of their own.
        SCOPED_TRACE(::testing::Message() << "row " << &c - &cases[0]);
        CMediaType type(MEDIATYPE_Video);
        type.SetSubtype(c.subtype);
        const StreamPlan plan = PlanStream(type);
        EXPECT_EQ(plan.kind, c.kind) << plan.description;
        EXPECT_EQ(plan.extension, c.extension);
    }
}

// The newer codecs' blocks: the record after a VIDEOINFOHEADER2 with its colour fields, the
// setup data after a WAVEFORMATEXTENSIBLE with its speaker mask.
TEST(MediaTypeDescriptionTest, RecordsAfterTheHeadersAndTheirExtendedFields) {
    CMediaType video(MEDIATYPE_Video);
    video.SetSubtype(&kSubtypeAv01);
    video.SetFormatType(&FORMAT_VideoInfo2);
    VIDEOINFOHEADER2 info{};
    // The colour values share one DWORD with the flags that declare them present, each shifted to
    // its own bit field. No range bits are set, hence the 0 expected for colorRange below.
    info.dwControlFlags = kAmControlUsed | kAmControlColorInfoPresent |
                          (kDxvaMatrixBt2020_10 << kDxvaTransferMatrixShift) |
                          (kDxvaPrimariesBt2020 << kDxvaPrimariesShift) |
                          (kDxvaTransfer2084 << kDxvaTransferFunctionShift);
    const BYTE av1c[] = {0x81, 0x00, 0x0C, 0x00};
    // VIDEOINFOHEADER2 has no length field for data behind it, so the record's four bytes can be
    // told only from the block's size.
    BYTE* block = video.AllocFormatBuffer(sizeof(info) + sizeof(av1c));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, &info, sizeof(info));
    std::memcpy(block + sizeof(info), av1c, sizeof(av1c));
    const MediaTypeDescription v = DescribeMediaType(video);
    EXPECT_EQ(v.codec, "AV1");
    EXPECT_EQ(v.decoderConfig, std::vector<std::uint8_t>(std::begin(av1c), std::end(av1c)));
    EXPECT_EQ(v.colorMatrix, kDxvaMatrixBt2020_10);
    EXPECT_EQ(v.colorPrimaries, kDxvaPrimariesBt2020);
    EXPECT_EQ(v.colorTransfer, kDxvaTransfer2084);
    EXPECT_EQ(v.colorRange, 0u);

    CMediaType audio(MEDIATYPE_Audio);
    audio.SetSubtype(&kSubtypeOpus);
    audio.SetFormatType(&FORMAT_WaveFormatEx);
    WaveFormatExtensibleLayout ext{};
    // The tag marks the longer structure. Read as a plain WAVEFORMATEX, the block would have its
    // speaker mask and subformat taken for the start of the setup data.
    ext.Format.wFormatTag = kWaveFormatExtensible;
    ext.Format.nChannels = 6;
    ext.Format.nSamplesPerSec = 48000;
    // cbSize counts everything after the WAVEFORMATEX, so the extension's own bytes come on top of
    // the 2 bytes of setup data. decoderConfig must leave the extension out and hold just 'O' and
    // 'p'.
    ext.Format.cbSize = kWaveFormatExtensibleExtra + 2;
    // Six bits set, one speaker for each of the 6 channels.
    ext.dwChannelMask = 0x3F;
    block = audio.AllocFormatBuffer(sizeof(ext) + 2);
    ASSERT_NE(block, nullptr);
    std::memcpy(block, &ext, sizeof(ext));
    block[sizeof(ext)] = 'O';
    block[sizeof(ext) + 1] = 'p';
    const MediaTypeDescription a = DescribeMediaType(audio);
    EXPECT_EQ(a.codec, "Opus");
    EXPECT_EQ(a.channels, 6u);
    EXPECT_EQ(a.channelMask, 0x3Fu);
    EXPECT_EQ(a.decoderConfig, (std::vector<std::uint8_t>{'O', 'p'}));
    // Fields of the other medium stay empty, so a reader can tell "not applicable" from a value of
    // 0.
    EXPECT_FALSE(v.channelMask.has_value());
    EXPECT_FALSE(a.colorMatrix.has_value());
}

} // namespace
