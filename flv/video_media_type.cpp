#include "flv/video_media_type.h"

#include "flv/decoder_config.h"
#include "flv/flv_format.h"
#include "flv/h264_sps.h"
#include "flv/saturating_cast.h"
#include "flv/video_picture.h"
#include "hevc/parameter_sets.h"
#include "nal/big_endian.h"
#include "platform/sdk/formats.h"
#include "platform/sdk/media_guids.h"
#include "platform/sdk/reference_time_units.h"
#include "trace/trace.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

constexpr std::uint32_t kH263PictureStartCode = 1;
// Bytes of an AVC / HEVC video tag before the sequence header: sub-header, packet type and
// the 24-bit composition time.
constexpr std::uint32_t kNalTagHeaderBytes = kFlvMediaSubHeaderSize + kFlvAvcPacketHeaderSize;
// The first unit of an AVC record, after the set count (byte 5) and its 16-bit length.
constexpr std::size_t kAvcFirstUnitLengthOffset = 6;
constexpr std::size_t kAvcFirstUnitOffset = 8;

void StartVideoType(CMediaType& type, const GUID& subtype, const GUID& formatType) {
    type.majortype = MEDIATYPE_Video;
    type.subtype = subtype;
    type.formattype = formatType;
}

template <typename Format>
[[nodiscard]] bool SetFormatBlock(CMediaType& type, const Format& format) {
    return type.SetFormat(reinterpret_cast<const BYTE*>(&format), sizeof(format));
}

StreamVerdict Offer(CMediaType& type, const GUID& subtype, const GUID& formatType, bool blockSet) {
    if (!blockSet) {
        return StreamVerdict::kOutOfMemory;
    }
    StartVideoType(type, subtype, formatType);
    return StreamVerdict::kOffered;
}

struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The Sorenson H.263 picture header's size field (after the start code, version and
// temporal reference).
PictureSize ReadH263Size(CBaseSplitterFileEx& file) {
    static constexpr PictureSize kFixedSizes[] = {
        {352, 288}, {176, 144}, {128, 96}, {320, 240}, {160, 120}};
    const auto code = static_cast<std::uint32_t>(file.BitRead(3));
    if (code == 0 || code == 1) {
        const int bits = code == 0 ? 8 : 16;
        PictureSize size;
        size.width = static_cast<std::uint32_t>(file.BitRead(bits));
        size.height = static_cast<std::uint32_t>(file.BitRead(bits));
        return size;
    }
    return code <= 6 ? kFixedSizes[code - 2] : PictureSize{};
}

void FillMetadataBitRate(DWORD& bitRate, const FilterMetadataValues& metadata) {
    if (metadata.videoDataRate > 1.0) {
        bitRate = SaturatingCast<DWORD>(metadata.videoDataRate) * 1000;
    }
}

void FillMetadataRates(REFERENCE_TIME& avgTimePerFrame, DWORD& bitRate,
                       const FilterMetadataValues& metadata) {
    if (metadata.frameRate > 1.0) {
        avgTimePerFrame = FrameDuration(metadata.frameRate);
    }
    FillMetadataBitRate(bitRate, metadata);
}

// The MPEG2VIDEOINFO common to AVC and HEVC, with room for `sequenceRoom` bytes after it.
MPEG2VIDEOINFO* AllocMpeg2VideoInfo(CMediaType& type, std::uint32_t sequenceRoom,
                                    LONGLONG nalLengthSize) {
    BYTE* block =
        type.AllocFormatBuffer(static_cast<ULONG>(kMpeg2VideoInfoHeaderSize + sequenceRoom));
    if (!block) {
        return nullptr;
    }
    auto* info = reinterpret_cast<MPEG2VIDEOINFO*>(block);
    info->hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->hdr.bmiHeader.biPlanes = 1;
    info->hdr.bmiHeader.biBitCount = 24;
    info->dwFlags = static_cast<DWORD>(nalLengthSize);
    return info;
}

BYTE* SequenceHeader(MPEG2VIDEOINFO* info) {
    return reinterpret_cast<BYTE*>(info) + kMpeg2VideoInfoHeaderSize;
}

// Reads the configuration record that follows the packet type and composition time.
// False when the tag is not a sequence header. A record cut short by the end of the data
// holds what is there, so that a tag's claimed size allocates nothing the file lacks.
bool ReadSequenceHeaderRecord(CBaseSplitterFileEx& file, std::uint32_t dataSize,
                              std::vector<BYTE>& record) {
    if (dataSize - kFlvMediaSubHeaderSize < kFlvAvcPacketHeaderSize ||
        file.BitRead(8) != kFlvAvcSequenceHeader) {
        return false;
    }
    file.BitRead(24); // composition time
    const LONGLONG size = std::min<LONGLONG>(dataSize - kNalTagHeaderBytes, file.GetRemaining());
    record.assign(static_cast<std::size_t>(size), 0);
    // Bytes a failing read leaves out stay zero, like those past the end of the data.
    static_cast<void>(file.ByteRead(record.data(), static_cast<LONGLONG>(record.size())));
    return true;
}

void StoreStartCodeCopy(const BYTE* sequence, std::size_t size, NalStreamConfig& config) {
    config.parameterSets.assign(sequence, sequence + size);
}

// What the parameter sets of either codec give, in the same terms.
struct ParsedPicture {
    std::uint32_t width, height, cropLeft, cropRight, cropTop, cropBottom;
    std::uint32_t sarWidth, sarHeight;
};

CodedPicture Picture(const ParsedPicture& parsed) {
    CodedPicture picture;
    picture.codedWidth = parsed.width;
    picture.codedHeight = parsed.height;
    picture.displayWidth = parsed.width - parsed.cropLeft - parsed.cropRight;
    picture.displayHeight = parsed.height - parsed.cropTop - parsed.cropBottom;
    picture.sarWidth = parsed.sarWidth;
    picture.sarHeight = parsed.sarHeight;
    return picture;
}

CodedPicture AvcPicture(const H264SpsInfo& sps) {
    CodedPicture picture = Picture({sps.width, sps.height, sps.cropLeft, sps.cropRight, sps.cropTop,
                                    sps.cropBottom, sps.sarWidth, sps.sarHeight});
    picture.unitHeight = sps.heightUnit;
    picture.frameRate = sps.frameRate;
    return picture;
}

CodedPicture HevcPicture(const HevcSequenceInfo& parsed) {
    CodedPicture picture =
        Picture({parsed.pictureWidth, parsed.pictureHeight, parsed.cropLeft, parsed.cropRight,
                 parsed.cropTop, parsed.cropBottom, parsed.sarWidth, parsed.sarHeight});
    picture.unitWidth = parsed.minCodingBlockSize;
    picture.unitHeight = parsed.minCodingBlockSize;
    picture.frameRate = parsed.timingPresent ? parsed.pictureRate : 0.0;
    return picture;
}

// The first unit of an AVC record where the record places it (after the set count and its
// 16-bit length), as long as the length says or the record holds.
std::span<const BYTE> FirstAvcUnit(const std::vector<BYTE>& record) {
    if (record.size() <= kAvcFirstUnitOffset) {
        return {};
    }
    const auto declared = static_cast<std::size_t>(
        nal::LoadBigEndian(std::span<const BYTE>(record).subspan(kAvcFirstUnitLengthOffset, 2)));
    const std::size_t available = record.size() - kAvcFirstUnitOffset;
    return {record.data() + kAvcFirstUnitOffset, std::min(declared, available)};
}

} // namespace

StreamVerdict BuildH263MediaType(CBaseSplitterFileEx& file, CMediaType& type) {
    const LONGLONG start = file.GetPos();
    if (file.BitRead(17) != kH263PictureStartCode) {
        VT_TRACE("H.263 key frame at byte %lld has no picture start code",
                 static_cast<long long>(start));
        return StreamVerdict::kNotWanted;
    }
    file.BitRead(13); // version, temporal reference
    const PictureSize size = ReadH263Size(file);
    if (size.width == 0 || size.height == 0) {
        VT_TRACE("H.263 key frame at byte %lld: picture size %ux%u", static_cast<long long>(start),
                 size.width, size.height);
        return StreamVerdict::kNotWanted;
    }
    VIDEOINFOHEADER vih{};
    vih.bmiHeader.biWidth = static_cast<LONG>(size.width);
    vih.bmiHeader.biHeight = static_cast<LONG>(size.height);
    vih.bmiHeader.biCompression = MakeFourcc('F', 'L', 'V', '1');
    return Offer(type, kSubtypeFlv1, FORMAT_VideoInfo, SetFormatBlock(type, vih));
}

StreamVerdict BuildVp6MediaType(CBaseSplitterFileEx& file, std::uint8_t codecId, CMediaType& type) {
    file.BitRead(8); // horizontal and vertical adjustment
    if (codecId == kFlvCodecVp6Alpha) {
        file.BitRead(24); // offset to the alpha data
    }
    if (file.BitRead(1) != 0) {
        return StreamVerdict::kWantedAgain; // an inter frame, whatever the FLV frame type said
    }
    file.BitRead(6); // quantiser
    const auto marker = file.BitRead(1);
    file.BitRead(5); // version
    const auto profile = file.BitRead(2);
    file.BitRead(1); // interlace
    if (marker == 1 || profile == 0) {
        file.BitRead(16); // offset of the second partition
    }
    const auto codedRows = static_cast<LONG>(file.BitRead(8));
    const auto codedColumns = static_cast<LONG>(file.BitRead(8));
    const auto displayedRows = static_cast<DWORD>(file.BitRead(8));
    const auto displayedColumns = static_cast<DWORD>(file.BitRead(8));

    BITMAPINFOHEADER bmi{};
    bmi.biWidth = codedColumns * 16;
    bmi.biHeight = codedRows * 16;
    bmi.biCompression = MakeFourcc('F', 'L', 'V', '4');
    const DWORD displayedWidth = displayedColumns * 16;
    const DWORD displayedHeight = displayedRows * 16;
    const bool cropped =
        (displayedWidth != 0 && displayedWidth != static_cast<DWORD>(bmi.biWidth)) ||
        (displayedHeight != 0 && displayedHeight != static_cast<DWORD>(bmi.biHeight));
    if (!cropped) {
        VIDEOINFOHEADER vih{};
        vih.bmiHeader = bmi;
        return Offer(type, kSubtypeFlv4, FORMAT_VideoInfo, SetFormatBlock(type, vih));
    }
    // The displayed size travels as the picture aspect ratio, which only the VIDEOINFOHEADER2
    // layout carries; it is announced as such so that decoders read it right.
    VIDEOINFOHEADER2 vih2{};
    vih2.dwPictAspectRatioX = displayedWidth;
    vih2.dwPictAspectRatioY = displayedHeight;
    vih2.bmiHeader = bmi;
    return Offer(type, kSubtypeFlv4, FORMAT_VideoInfo2, SetFormatBlock(type, vih2));
}

StreamVerdict BuildAvcMediaType(CBaseSplitterFileEx& file, std::uint32_t dataSize,
                                const FilterMetadataValues& metadata, std::int32_t avcAnnexB,
                                NalStreamConfig& config, CMediaType& type) {
    std::vector<BYTE> record;
    if (!ReadSequenceHeaderRecord(file, dataSize, record)) {
        return StreamVerdict::kWantedAgain;
    }
    const DecoderConfig decoderConfig = ReadAvcLayout(record);
    config.nalLengthSize = decoderConfig.nalLengthSize;
    MPEG2VIDEOINFO* info =
        AllocMpeg2VideoInfo(type, static_cast<std::uint32_t>(record.size()), config.nalLengthSize);
    if (!info) {
        return StreamVerdict::kOutOfMemory;
    }

    const H264SpsInfo sps = ReadH264Sps(FirstAvcUnit(record));
    info->dwProfile = sps.profileIdc;
    info->dwLevel = sps.levelIdc;
    // Without a rate from the metadata or the VUI the frame duration stays unknown (0).
    FillPicture(info->hdr, AvcPicture(sps), metadata, 0.0);
    FillMetadataBitRate(info->hdr.dwBitRate, metadata);

    const bool startCodes = avcAnnexB == 1;
    const std::size_t written = WriteParameterSets(decoderConfig.units,
                                                   startCodes ? ParameterSetForm::kStartCode
                                                              : ParameterSetForm::kLengthPrefixed,
                                                   SequenceHeader(info), record.size());
    info->cbSequenceHeader = static_cast<DWORD>(written);
    const DWORD fourcc =
        startCodes ? MakeFourcc('H', '2', '6', '4') : MakeFourcc('A', 'V', 'C', '1');
    info->hdr.bmiHeader.biCompression = fourcc;
    if (startCodes) {
        StoreStartCodeCopy(SequenceHeader(info), written, config);
    }
    StartVideoType(type, FourccGuid(fourcc), FORMAT_MPEG2Video);
    return StreamVerdict::kOffered;
}

StreamVerdict BuildHevcMediaType(CBaseSplitterFileEx& file, std::uint32_t dataSize,
                                 std::uint8_t codecId, const FilterMetadataValues& metadata,
                                 HevcStreamSetup& setup, NalStreamConfig& config,
                                 CMediaType& type) {
    std::vector<BYTE> record;
    if (!ReadSequenceHeaderRecord(file, dataSize, record)) {
        return StreamVerdict::kWantedAgain;
    }
    // Files in the wild carry an hvcC record; the AVC-shaped walk serves every other record.
    const DecoderConfig decoderConfig =
        IsHevcRecord(record) ? ReadHevcLayout(record) : ReadAvcLayout(record);
    config.nalLengthSize = decoderConfig.nalLengthSize;
    MPEG2VIDEOINFO* info =
        AllocMpeg2VideoInfo(type, static_cast<std::uint32_t>(record.size()), config.nalLengthSize);
    if (!info) {
        return StreamVerdict::kOutOfMemory;
    }
    info->hdr.bmiHeader.biWidth = SaturatingCast<LONG>(metadata.width);
    info->hdr.bmiHeader.biHeight = SaturatingCast<LONG>(metadata.height);
    FillMetadataRates(info->hdr.AvgTimePerFrame, info->hdr.dwBitRate, metadata);

    const std::size_t written = WriteParameterSets(
        decoderConfig.units, ParameterSetForm::kStartCode, SequenceHeader(info), record.size());
    info->cbSequenceHeader = static_cast<DWORD>(written);
    StoreStartCodeCopy(SequenceHeader(info), written, config);

    HevcSequenceInfo parsed{};
    if (!config.parameterSets.empty() &&
        ParseHevcParameterSets(config.parameterSets.data(),
                               static_cast<std::uint32_t>(config.parameterSets.size()),
                               &parsed) == kHevcOk) {
        FillPicture(info->hdr, HevcPicture(parsed), metadata, parsed.pictureRate);
    }

    bool startCodes = setup.annexB == 1;
    if (codecId == kFlvCodecHevc13 && setup.probe) {
        setup.probeResult = setup.probe(config.nalLengthSize);
        startCodes = startCodes || setup.probeResult == HevcProbeResult::kStartCodes;
    }
    const DWORD fourcc = startCodes                   ? MakeFourcc('H', 'E', 'V', 'C')
                         : codecId == kFlvCodecHevc12 ? MakeFourcc('H', 'M', '9', '1')
                                                      : MakeFourcc('H', 'V', 'C', '1');
    info->hdr.bmiHeader.biCompression = fourcc;
    StartVideoType(type, FourccGuid(fourcc), FORMAT_MPEG2Video);
    return StreamVerdict::kOffered;
}
