/*
 * Decodes a DirectShow media type into plain optional fields. DescribeMediaType names the subtype
 * and format from tables, then passes the format block to DescribeVideo or DescribeAudio according
 * to the major type. Those copy the block's fixed structure out after checking its size, and Tail
 * collects the codec configuration behind it, clipped to the block. A block that is too short or
 * of another format leaves its fields empty rather than failing the whole description.
 */
#include "tools/report/media_type_description.h"

#include "platform/sdk/enhanced_media_ids.h"
#include "platform/sdk/extended_color.h"
#include "platform/sdk/formats.h"
#include "platform/sdk/media_guids.h"
#include "platform/sdk/reference_time_units.h"
#include "tools/cli/wide_text.h"

#include <cstring>

namespace {

struct CodecName {
    const GUID* subtype;
    const char* name;
};

// Several subtypes may share a name, but the names are more than display text: SamplesPerFrame
// compares against "AAC", "MP3", "MPEG audio" and "PCM", so renaming one of these here loses its
// nominal durations.
const CodecName kCodecNames[] = {
    {&kSubtypeAvc1, "H.264"},
    {&kSubtypeH264, "H.264"},
    {&kSubtypeHevc, "HEVC"},
    {&kSubtypeHvc1, "HEVC"},
    {&kSubtypeHm91, "HEVC"},
    {&kSubtypeFlv1, "Sorenson H.263"},
    {&kSubtypeFlv4, "On2 VP6"},
    {&kSubtypeAac, "AAC"},
    {&kSubtypeMp3, "MP3"},
    {&kSubtypeMpegAudio, "MPEG audio"},
    {&MEDIASUBTYPE_PCM, "PCM"},
    {&kSubtypeFlashAdpcm, "Flash ADPCM"},
    {&kSubtypeNellymoser, "Nellymoser"},
    {&kSubtypeALaw, "G.711 A-law"},
    {&kSubtypeMuLaw, "G.711 mu-law"},
    {&kSubtypeSpeex, "Speex"},
    {&kSubtypeAv01, "AV1"},
    {&kSubtypeVp90, "VP9"},
    {&kSubtypeVp80, "VP8"},
    {&kSubtypeVvc1, "VVC"},
    {&kSubtypeOpus, "Opus"},
    {&kSubtypeFlac, "FLAC"},
    {&kSubtypeDolbyAc3, "AC-3"},
    {&kSubtypeDolbyDdPlus, "E-AC-3"},
};

struct FormatName {
    const GUID* formatType;
    const char* name;
};

const FormatName kFormatNames[] = {
    {&FORMAT_VideoInfo, "VideoInfo"},
    {&FORMAT_VideoInfo2, "VideoInfo2"},
    {&FORMAT_MPEG2Video, "MPEG2Video"},
    {&FORMAT_WaveFormatEx, "WaveFormatEx"},
    {&FORMAT_None, "None"},
};

// MPEG1WAVEFORMAT::fwHeadLayer bits.
constexpr WORD kAcmMpegLayer1 = 0x0001;
constexpr WORD kAcmMpegLayer2 = 0x0002;
constexpr WORD kAcmMpegLayer3 = 0x0004;

// Copies the structure instead of casting the pointer, so the block's alignment does not matter. A
// longer block is accepted and its extra bytes ignored; on false, the caller's structure is left
// as it was.
template <typename Format>
[[nodiscard]] bool ReadFormat(const CMediaType& type, Format& format) {
    if (type.cbFormat < sizeof(Format) || !type.pbFormat) {
        return false;
    }
    std::memcpy(&format, type.pbFormat, sizeof(Format));
    return true;
}

// The FOURCC of a subtype of the FOURCC family when its four characters are printable.
std::string FourccText(const GUID& subtype) {
    // Rebuilding the GUID from Data1 alone and comparing shows whether the remaining fields are
    // those of the FOURCC family.
    if (!(FourccGuid(subtype.Data1) == subtype)) {
        return {};
    }
    std::string text;
    for (int i = 0; i < 4; ++i) {
        // The first character sits in the lowest byte: 0x31435641 reads as "AVC1". One unprintable
        // byte discards the whole text, as with PCM, whose Data1 is 1.
        const char c = static_cast<char>((subtype.Data1 >> (8 * i)) & 0xFF);
        if (c < 0x20 || c > 0x7E) {
            return {};
        }
        text.push_back(c);
    }
    return text;
}

// Displayed and coded size start out equal; DescribeVideoInfo2 may then narrow the displayed one.
// The sign of biHeight is kept.
void DescribeBitmap(const BITMAPINFOHEADER& bitmap, MediaTypeDescription& d) {
    d.width = d.codedWidth = bitmap.biWidth;
    d.height = d.codedHeight = bitmap.biHeight;
}

void DescribeVideoInfo2(const VIDEOINFOHEADER2& info, MediaTypeDescription& d) {
    DescribeBitmap(info.bmiHeader, d);
    const RECT& source = info.rcSource;
    // An empty rectangle means no cropping is stated, so the bitmap's size stands. A 1920x1088
    // bitmap with a source rectangle of 1920x1080 is reported as 1080 lines high and 1088 coded.
    if (source.right > source.left && source.bottom > source.top) {
        d.width = source.right - source.left;
        d.height = source.bottom - source.top;
    }
    if (info.dwPictAspectRatioX != 0 && info.dwPictAspectRatioY != 0) {
        d.aspectX = info.dwPictAspectRatioX;
        d.aspectY = info.dwPictAspectRatioY;
    }
    // Zero has to stay empty: PacketLog gives a video row the type's duration whenever there is
    // one, and otherwise measures the time to the next sample.
    if (info.AvgTimePerFrame > 0) {
        d.frameDuration = info.AvgTimePerFrame;
    }
    if (info.dwBitRate != 0) {
        d.bitRate = info.dwBitRate;
    }
    const DWORD flags = info.dwControlFlags;
    // The colour bits mean something only when both flags are set. Once they are, a value of 0 is
    // stored too, so "unknown" stays distinct from "not stated".
    if ((flags & kAmControlUsed) != 0 && (flags & kAmControlColorInfoPresent) != 0) {
        d.colorRange = (flags >> kDxvaNominalRangeShift) & 0x7;
        d.colorMatrix = (flags >> kDxvaTransferMatrixShift) & 0x7;
        d.colorPrimaries = (flags >> kDxvaPrimariesShift) & 0x1F;
        d.colorTransfer = (flags >> kDxvaTransferFunctionShift) & 0x1F;
    }
}

// The bytes of the block after its fixed part (a codec configuration record).
std::vector<std::uint8_t> Tail(const CMediaType& type, std::size_t fixed, std::size_t claimed) {
    if (!type.pbFormat || type.cbFormat <= fixed) {
        return {};
    }
    // The claimed length comes from the block's own fields and may exceed what is there: 30 bytes
    // with a fixed part of 18 and a claim of 100 yield 12. The check above keeps the subtraction
    // from wrapping.
    const std::size_t used = std::min<std::size_t>(claimed, type.cbFormat - fixed);
    return {type.pbFormat + fixed, type.pbFormat + fixed + used};
}

void DescribeVideo(const CMediaType& type, MediaTypeDescription& d) {
    if (type.formattype == FORMAT_MPEG2Video) {
        MPEG2VIDEOINFO info{};
        // Just the fixed part is required and copied, since the sequence header after it varies in
        // length and may be absent.
        if (type.cbFormat < kMpeg2VideoInfoHeaderSize || !type.pbFormat) {
            return;
        }
        std::memcpy(&info, type.pbFormat, kMpeg2VideoInfoHeaderSize);
        DescribeVideoInfo2(info.hdr, d);
        if (info.dwProfile != 0) {
            d.profile = info.dwProfile;
        }
        if (info.dwLevel != 0) {
            d.level = info.dwLevel;
        }
        if (info.dwFlags != 0) {
            d.nalLengthSize = info.dwFlags;
        }
        // The sequence header may not run past the block, whatever it claims.
        d.decoderConfig = Tail(type, kMpeg2VideoInfoHeaderSize, info.cbSequenceHeader);
        return;
    }
    VIDEOINFOHEADER2 info2{};
    if (type.formattype == FORMAT_VideoInfo2 && ReadFormat(type, info2)) {
        DescribeVideoInfo2(info2, d);
        // This structure has no length field for what follows it, so the whole block size is
        // passed as the claim and Tail cuts it to the bytes that remain.
        d.decoderConfig = Tail(type, sizeof(VIDEOINFOHEADER2), type.cbFormat); // av1C, vpcC
        return;
    }
    VIDEOINFOHEADER info{};
    if (type.formattype != FORMAT_VideoInfo || !ReadFormat(type, info)) {
        return;
    }
    DescribeBitmap(info.bmiHeader, d);
    if (info.AvgTimePerFrame > 0) {
        d.frameDuration = info.AvgTimePerFrame;
    }
    if (info.dwBitRate != 0) {
        d.bitRate = info.dwBitRate;
    }
}

void DescribeAudio(const CMediaType& type, MediaTypeDescription& d) {
    WAVEFORMATEX wave{};
    if (type.formattype != FORMAT_WaveFormatEx || !ReadFormat(type, wave)) {
        return;
    }
    // Rate and channel count are stored even when 0, so users of them have to check for that, as
    // NominalDuration does before it divides.
    d.sampleRate = wave.nSamplesPerSec;
    d.channels = wave.nChannels;
    if (wave.wBitsPerSample != 0) {
        d.bitsPerSample = wave.wBitsPerSample;
    }
    if (wave.nAvgBytesPerSec != 0) {
        d.bitRate = wave.nAvgBytesPerSec * 8u;
    }
    MPEG1WAVEFORMAT mpeg{};
    if (type.subtype == kSubtypeMpegAudio && ReadFormat(type, mpeg)) {
        const WORD layer = mpeg.fwHeadLayer;
        // The field holds bit flags, so Layer III is 4 here and becomes 3. A combination of
        // layers, or none, becomes 0.
        d.mpegLayer = layer == kAcmMpegLayer1   ? 1
                      : layer == kAcmMpegLayer2 ? 2
                      : layer == kAcmMpegLayer3 ? 3
                                                : 0;
        // The header's own bit rate replaces the one derived from the average bytes per second.
        // The return that follows keeps the rest of this structure from being taken for decoder
        // configuration.
        if (mpeg.dwHeadBitrate != 0) {
            d.bitRate = mpeg.dwHeadBitrate;
        }
        return;
    }
    if (type.subtype == kSubtypeMp3) {
        return; // MPEGLAYER3WAVEFORMAT's fields after the WAVEFORMATEX configure no decoder
    }
    WaveFormatExtensibleLayout extensible{};
    // cbSize counts everything after the WAVEFORMATEX, including the extensible fields, so their
    // size is subtracted: 24 with 22 bytes of extension leaves 2 of configuration. Requiring at
    // least that size keeps the difference from going negative.
    if (wave.wFormatTag == kWaveFormatExtensible && wave.cbSize >= kWaveFormatExtensibleExtra &&
        ReadFormat(type, extensible)) {
        d.channelMask = extensible.dwChannelMask;
        d.decoderConfig = Tail(type, sizeof(extensible), wave.cbSize - kWaveFormatExtensibleExtra);
        return;
    }
    d.decoderConfig = Tail(type, sizeof(WAVEFORMATEX), wave.cbSize);
}

} // namespace

MediaTypeDescription DescribeMediaType(const CMediaType& type) {
    MediaTypeDescription d;
    d.subtype = GuidToText(type.subtype);
    d.fourcc = FourccText(type.subtype);
    d.codec = "unknown";
    for (const CodecName& c : kCodecNames) {
        if (*c.subtype == type.subtype) {
            d.codec = c.name;
        }
    }
    // The GUID text is the fallback, replaced when the table knows the format.
    d.formatType = GuidToText(type.formattype);
    for (const FormatName& f : kFormatNames) {
        if (*f.formatType == type.formattype) {
            d.formatType = f.name;
        }
    }
    if (type.majortype == MEDIATYPE_Video) {
        // Other code branches on the exact words "video" and "audio", among it NominalDuration,
        // PacketLog::OnSample and PinTrackOf.
        d.majorType = "video";
        DescribeVideo(type, d);
    } else if (type.majortype == MEDIATYPE_Audio) {
        d.majorType = "audio";
        DescribeAudio(type, d);
    } else {
        d.majorType = GuidToText(type.majortype);
    }
    return d;
}

// A duration of 400000 units gives 25 frames per second; zero and negative durations give 0
// instead of being divided by.
double FrameRate(std::int64_t frameDuration) {
    return frameDuration > 0
               ? static_cast<double>(kReferenceTimePerSecond) / static_cast<double>(frameDuration)
               : 0.0;
}
