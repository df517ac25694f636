/*
 * Turns what an enhanced video track has shown into a media type, choosing a builder by FourCC. A
 * builder that lacks its input answers kWantedAgain, so the caller can try again once the track
 * has shown more. AV1, VP8 and VP9 find a picture size and share OfferVideoInfo2, which puts the
 * configuration record behind the header. VVC lays out its own MPEG2VIDEOINFO block, while AVC and
 * HEVC are wrapped as a legacy tag for the legacy builders. Both block layouts use FillVideoHeader
 * and AllocBlockWithTail.
 */
#include "flv/enhanced_video_media_type.h"

#include "flv/av1_sequence_header.h"
#include "flv/enhanced_flv_format.h"
#include "flv/legacy_tag_bridge.h"
#include "flv/saturating_cast.h"
#include "flv/vpx_frame_size.h"
#include "flv/vvc_config_record.h"
#include "nal/big_endian.h"
#include "platform/sdk/enhanced_media_ids.h"
#include "platform/sdk/media_guids.h"
#include "platform/sdk/reference_time_units.h"
#include "trace/trace.h"

#include <cstring>
#include <numeric>
#include <optional>

namespace {

// vpcC: version and flags, then 8 bytes of fields ending in the 16-bit codec init size.
constexpr std::size_t kVpcFullBoxBytes = 4;
constexpr std::size_t kVpcFieldsSize = 8;
constexpr std::uint8_t kVpcVersion = 1;

struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The fallback size for VP8, VP9 and VVC, used when their own bytes give none.
PictureSize MetadataSize(const FilterMetadataValues& metadata) {
    return {SaturatingCast<std::uint32_t>(metadata.width),
            SaturatingCast<std::uint32_t>(metadata.height)};
}

// The header fields every enhanced video block shares: size, square-pixel aspect, the
// metadata's frame duration and bit rate.
void FillVideoHeader(VIDEOINFOHEADER2& hdr, DWORD fourcc, PictureSize size,
                     const FilterMetadataValues& metadata) {
    const auto width = SaturatingCast<LONG>(size.width);
    const auto height = SaturatingCast<LONG>(size.height);
    hdr.rcSource = RECT{0, 0, width, height};
    hdr.rcTarget = hdr.rcSource;
    // A rate of 1.0 or less leaves the duration at the caller's zero. At 25 frames per second it
    // becomes 10,000,000 / 25 = 400,000 units of 100 ns.
    if (metadata.frameRate > 1.0) {
        hdr.AvgTimePerFrame = static_cast<REFERENCE_TIME>(
            static_cast<double>(kReferenceTimePerSecond) / metadata.frameRate);
    }
    if (metadata.videoDataRate > 1.0) {
        // The metadata counts in thousands of bits: 2500 becomes 2,500,000 bits per second.
        hdr.dwBitRate = SaturatingCast<DWORD>(metadata.videoDataRate * 1000.0);
    }
    // For 1920x1080 the divisor is 120, which gives 16:9. It is 0 only when both sides are 0, and
    // the tests below then avoid a division by zero.
    const std::uint32_t g = std::gcd(size.width, size.height);
    hdr.dwPictAspectRatioX = g != 0 ? size.width / g : 0;
    hdr.dwPictAspectRatioY = g != 0 ? size.height / g : 0;
    hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    hdr.bmiHeader.biWidth = width;
    hdr.bmiHeader.biHeight = height;
    hdr.bmiHeader.biPlanes = 1;
    hdr.bmiHeader.biBitCount = 24;
    hdr.bmiHeader.biCompression = fourcc;
}

// A format block of `header` bytes followed by `tail`; null when memory runs out.
BYTE* AllocBlockWithTail(CMediaType& type, std::size_t header, std::span<const std::uint8_t> tail) {
    BYTE* block = type.AllocFormatBuffer(static_cast<ULONG>(header + tail.size()));
    // Only the tail is written here; the first `header` bytes are left for the caller to fill. An
    // empty tail is skipped because its data pointer may be null.
    if (block && !tail.empty()) {
        std::memcpy(block + header, tail.data(), tail.size());
    }
    return block;
}

StreamVerdict OfferVideoInfo2(CMediaType& type, DWORD fourcc, PictureSize size,
                              std::span<const std::uint8_t> tail,
                              const FilterMetadataValues& metadata) {
    // Allocating first means that a failure returns before the type's GUIDs are touched.
    BYTE* block = AllocBlockWithTail(type, sizeof(VIDEOINFOHEADER2), tail);
    if (!block) {
        return StreamVerdict::kOutOfMemory;
    }
    // Zeroed first, so fields that FillVideoHeader skips, such as an unknown frame duration, reach
    // the block as 0.
    VIDEOINFOHEADER2 hdr{};
    FillVideoHeader(hdr, fourcc, size, metadata);
    std::memcpy(block, &hdr, sizeof(hdr));
    type.majortype = MEDIATYPE_Video;
    type.subtype = FourccGuid(fourcc);
    type.formattype = FORMAT_VideoInfo2;
    return StreamVerdict::kOffered;
}

StreamVerdict BuildAv1Type(const EnhancedVideoInput& input, CMediaType& type) {
    // The configuration record is searched first; the key frame is parsed only when the record
    // yields no sequence header.
    const std::span<const std::uint8_t> configObus = Av1ConfigObus(input.sequenceStart);
    std::optional<Av1SequenceSize> sequence = FindAv1SequenceSize(configObus);
    if (!sequence) {
        sequence = FindAv1SequenceSize(input.keyFrame);
    }
    if (!sequence) {
        return StreamVerdict::kWantedAgain;
    }
    // The record goes to the decoder as it came; a SequenceStart that is not one is left out.
    const std::span<const std::uint8_t> record = IsAv1ConfigRecord(input.sequenceStart)
                                                     ? input.sequenceStart
                                                     : std::span<const std::uint8_t>{};
    return OfferVideoInfo2(type, MakeFourcc('A', 'V', '0', '1'),
                           {sequence->maxFrameWidth, sequence->maxFrameHeight}, record,
                           input.metadata);
}

StreamVerdict BuildVpxType(const EnhancedVideoInput& input, CMediaType& type) {
    const bool vp9 = input.fourcc == kFourccVp09;
    // A key frame is required even when a SequenceStart is there, since the size is read from the
    // frame itself.
    if (input.keyFrame.empty()) {
        return StreamVerdict::kWantedAgain;
    }
    const std::optional<VpxFrameSize> frame =
        vp9 ? ReadVp9KeyFrameSize(input.keyFrame) : ReadVp8KeyFrameSize(input.keyFrame);
    PictureSize size = MetadataSize(input.metadata);
    if (frame) {
        size = {frame->width, frame->height};
    } else {
        VT_TRACE("%s key frame of %zu bytes has no readable size; the metadata's %ux%u stands",
                 vp9 ? "VP9" : "VP8", input.keyFrame.size(), size.width, size.height);
    }
    // An unrecognised record comes back empty, and the type is then offered as a bare header.
    const std::vector<std::uint8_t> record = NormalizedVpcRecord(input.sequenceStart);
    return OfferVideoInfo2(type,
                           vp9 ? MakeFourcc('V', 'P', '9', '0') : MakeFourcc('V', 'P', '8', '0'),
                           size, record, input.metadata);
}

StreamVerdict BuildVvcType(const EnhancedVideoInput& input, NalStreamConfig& config,
                           CMediaType& type) {
    const std::optional<VvcConfigInfo> info = ReadVvcConfigRecord(input.sequenceStart);
    if (!info) {
        return StreamVerdict::kWantedAgain;
    }
    PictureSize size = MetadataSize(input.metadata);
    // The record's size counts only when both sides are known; a single zero keeps the metadata's
    // pair.
    if (info->maxPictureWidth != 0 && info->maxPictureHeight != 0) {
        size = {info->maxPictureWidth, info->maxPictureHeight};
    }
    config.nalLengthSize = info->nalLengthSize;
    // The record starts at the header size, not at sizeof(MPEG2VIDEOINFO), because that struct
    // ends with the first element of the sequence header array.
    BYTE* block = AllocBlockWithTail(type, kMpeg2VideoInfoHeaderSize, input.sequenceStart);
    if (!block) {
        return StreamVerdict::kOutOfMemory;
    }
    MPEG2VIDEOINFO info2{};
    const DWORD fourcc = MakeFourcc('V', 'V', 'C', '1');
    FillVideoHeader(info2.hdr, fourcc, size, input.metadata);
    info2.cbSequenceHeader = static_cast<DWORD>(input.sequenceStart.size());
    // For this format dwFlags holds the NAL length size, the same value that config receives.
    info2.dwFlags = info->nalLengthSize;
    // Copying sizeof(info2) instead would overwrite the start of the record already in place.
    std::memcpy(block, &info2, kMpeg2VideoInfoHeaderSize);
    type.majortype = MEDIATYPE_Video;
    type.subtype = kSubtypeVvc1;
    type.formattype = FORMAT_MPEG2Video;
    return StreamVerdict::kOffered;
}

// avc1 and hvc1: the legacy sequence header tag, key frame, packet type 0, no composition.
StreamVerdict BuildNalType(const EnhancedVideoInput& input, NalStreamConfig& config,
                           CMediaType& type) {
    if (input.sequenceStart.empty()) {
        return StreamVerdict::kWantedAgain;
    }
    const bool avc = input.fourcc == kFourccAvc1;
    const std::uint8_t codec = avc ? kFlvCodecAvc : kFlvCodecHevc13;
    // The first byte is 0x17 for AVC and 0x1D for HEVC: key frame 1 in the high half, codec 7 or
    // 13 in the low half.
    const std::uint8_t header[] = {static_cast<std::uint8_t>((kFlvFrameKey << 4) | codec),
                                   kFlvAvcSequenceHeader, 0, 0, 0};
    // The builders read the tag through bridge.File(), so the bridge has to live until they
    // return.
    LegacyTagBridge bridge(header, input.sequenceStart);
    if (!bridge.Ready()) {
        return StreamVerdict::kOutOfMemory;
    }
    if (avc) {
        return BuildAvcMediaType(bridge.File(), bridge.DataSize(), input.metadata, input.avcAnnexB,
                                 config, type);
    }
    // Stands in when the caller passes no setup; it lasts for this call only, so nothing written
    // to it is kept.
    HevcStreamSetup fallback;
    HevcStreamSetup& setup = input.hevcSetup ? *input.hevcSetup : fallback;
    return BuildHevcMediaType(bridge.File(), bridge.DataSize(), codec, input.metadata, setup,
                              config, type);
}

} // namespace

// Tells the two forms apart by arithmetic: the codec init size must equal the bytes left after the
// fields. With an init size of 0, a 12-byte record starting 1, 0, 0, 0 is returned as it is, and
// an 8-byte one grows to 12.
std::vector<std::uint8_t> NormalizedVpcRecord(std::span<const std::uint8_t> record) {
    // Reads the last two of the 8 field bytes. The caller must have checked the length, which is
    // why the size tests below come first.
    const auto initSizeAt = [&](std::size_t fieldsStart) {
        return static_cast<std::size_t>(
            nal::LoadBigEndian(record.subspan(fieldsStart + kVpcFieldsSize - 2, 2)));
    };
    if (record.size() >= kVpcFullBoxBytes + kVpcFieldsSize && record[0] == kVpcVersion &&
        record[1] == 0 && record[2] == 0 && record[3] == 0 &&
        initSizeAt(kVpcFullBoxBytes) == record.size() - kVpcFullBoxBytes - kVpcFieldsSize) {
        return {record.begin(), record.end()};
    }
    // Also reached by a record that starts like the full form but whose init size does not fit it.
    if (record.size() >= kVpcFieldsSize && initSizeAt(0) == record.size() - kVpcFieldsSize) {
        std::vector<std::uint8_t> full = {kVpcVersion, 0, 0, 0};
        full.insert(full.end(), record.begin(), record.end());
        return full;
    }
    return {};
}

StreamVerdict BuildEnhancedVideoType(const EnhancedVideoInput& input, NalStreamConfig& config,
                                     CMediaType& type) {
    switch (input.fourcc) {
    case kFourccAvc1:
    case kFourccHvc1:
        return BuildNalType(input, config, type);
    case kFourccVvc1:
        return BuildVvcType(input, config, type);
    case kFourccAv01:
        return BuildAv1Type(input, type);
    case kFourccVp08:
    case kFourccVp09:
        return BuildVpxType(input, type);
    default:
        VT_TRACE("enhanced video FourCC %08X is not a known codec", input.fourcc);
        return StreamVerdict::kNotWanted;
    }
}
