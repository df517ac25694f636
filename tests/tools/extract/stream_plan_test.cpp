// The plans of the enhanced codecs' media types: what each is written as, and the raw
// fallback (with its reason) for format blocks that lack what the form needs.
#include "tools/extract/stream_plan.h"

#include "flv/enhanced_audio_media_type.h"
#include "flv/enhanced_flv_format.h"
#include "platform/sdk/enhanced_media_ids.h"
#include "platform/sdk/media_guids.h"
#include "tests/flv/enhanced_codec_samples.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using flvtest::Bytes;

// Runs the builder on one codec's setup data and first frame, then returns the first type it
// offers. When nothing is offered the result is a default CMediaType, so front() is not called on
// an empty vector and the plan checks still run.
CMediaType AudioType(std::uint32_t fourcc, const Bytes& start, const Bytes& frame) {
    EnhancedAudioInput input;
    input.fourcc = fourcc;
    input.sequenceStart = start;
    input.firstFrame = frame;
    std::vector<CMediaType> types;
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns
    // void.
    EXPECT_EQ(BuildEnhancedAudioType(input, types), StreamVerdict::kOffered);
    return types.empty() ? CMediaType() : types.front();
}

// A format block of `header` zero bytes, then `tail`, of the given kind; a WAVEFORMATEX
// announces the tail in cbSize.
CMediaType HandMade(const GUID& major, const GUID& subtype, const GUID& format, std::size_t header,
                    const Bytes& tail = {}) {
    CMediaType type;
    type.majortype = major;
    type.subtype = subtype;
    type.formattype = format;
    BYTE* block = type.AllocFormatBuffer(static_cast<ULONG>(header + tail.size()));
    // The zeroes give the header known values; a case then differs only in its GUIDs, its size and
    // its tail.
    std::memset(block, 0, header);
    std::copy(tail.begin(), tail.end(), block + header);
    if (format == FORMAT_WaveFormatEx) {
        // Must follow the memset, which would clear it again. A 42-byte tail gives cbSize 42; left
        // at 0, the block would announce no setup data although the bytes are there.
        const auto size = static_cast<WORD>(tail.size());
        std::memcpy(block + offsetof(WAVEFORMATEX, cbSize), &size, sizeof size);
    }
    return type;
}

TEST(StreamPlanTest, EnhancedAudioCodecs) {
    // The marker and the bare 34-byte STREAMINFO, 38 bytes in all, without the 4-byte metadata
    // block header that a FLAC file has between them.
    const Bytes flacSetup = [] {
        Bytes b = {'f', 'L', 'a', 'C'};
        b.insert(b.end(), enhancedtest::kStreamInfo.begin(), enhancedtest::kStreamInfo.end());
        return b;
    }();
    // The checks after the loop pick rows 0 and 2 by index, so new rows belong at the end. The
    // types are built along with the table, before SCOPED_TRACE, so a failure inside AudioType
    // does not name its row.
    const struct {
        const char* name;
        CMediaType type;
        StreamKind kind;
        const char* extension;
    } cases[] = {
        {"Opus", AudioType(kFourccOpus, enhancedtest::kOpusHead, {}), StreamKind::kOgg, "opus"},
        {"Opus, no head", AudioType(kFourccOpus, {}, {}), StreamKind::kOgg, "opus"},
        {"FLAC", AudioType(kFourccFlac, flacSetup, {}), StreamKind::kAsIs, "flac"},
        {"AC-3", AudioType(kFourccAc3, {}, enhancedtest::kAc3Frame), StreamKind::kAsIs, "ac3"},
        {"E-AC-3", AudioType(kFourccEac3, {}, enhancedtest::kEac3Frame), StreamKind::kAsIs, "eac3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StreamPlan plan = PlanStream(c.type);
        EXPECT_EQ(plan.kind, c.kind);
        EXPECT_EQ(plan.extension, c.extension);
    }
    // FLAC's file starts with the marker and STREAMINFO, marked as the last block.
    const StreamPlan flac = PlanStream(cases[2].type);
    // 4 bytes of marker, 4 of block header and 34 of STREAMINFO: the plan has to add the block
    // header that the setup data lacks.
    ASSERT_EQ(flac.header.size(), 42u);
    // The top bit is the last-block flag and the low seven bits are the block type, 0 for
    // STREAMINFO.
    EXPECT_EQ(flac.header[4], 0x80);
    EXPECT_EQ(Bytes(flac.header.begin() + 8, flac.header.end()), enhancedtest::kStreamInfo);
    EXPECT_EQ(Bytes(PlanStream(cases[0].type).header), enhancedtest::kOpusHead);
}

TEST(StreamPlanTest, BlocksWithoutWhatTheFormNeedsStayRaw) {
    const std::size_t wave = sizeof(WAVEFORMATEX);
    // Marker, length field and total size are those of a good header (4 + 4 + 34 = 42), so only
    // the type byte can cause the fallback.
    Bytes badStreamInfo = {'f', 'L', 'a', 'C', 0x01, 0, 0, 34}; // block type 1, not STREAMINFO
    badStreamInfo.resize(42);
    const struct {
        const char* name;
        CMediaType type;
    } cases[] = {
        {"AV1 without a VIDEOINFOHEADER2",
         HandMade(MEDIATYPE_Video, kSubtypeAv01, FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER))},
        {"VP9 block cut short",
         HandMade(MEDIATYPE_Video, kSubtypeVp90, FORMAT_VideoInfo2, sizeof(VIDEOINFOHEADER2) - 1)},
        {"VVC record cut short",
         HandMade(MEDIATYPE_Video, kSubtypeVvc1, FORMAT_MPEG2Video, kMpeg2VideoInfoHeaderSize)},
        {"Opus of 6 channels without a head",
         HandMade(MEDIATYPE_Audio, kSubtypeOpus, FORMAT_WaveFormatEx, wave)},
        {"FLAC without STREAMINFO",
         HandMade(MEDIATYPE_Audio, kSubtypeFlac, FORMAT_WaveFormatEx, wave, badStreamInfo)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StreamPlan plan = PlanStream(c.type);
        EXPECT_EQ(plan.kind, StreamKind::kRaw);
        EXPECT_EQ(plan.extension, "raw");
        // The reason stands in parentheses in the description; the test asks for its presence and
        // leaves the wording free.
        EXPECT_NE(plan.description.find('('), std::string::npos) << plan.description;
    }
}

} // namespace
