// A media type decoded for a person: what the codec is and the values its format block
// carries. Every field that the type does not state is empty.
#pragma once

#include "platform/baseclasses/media_type.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct MediaTypeDescription {
    std::string majorType; // "video", "audio", or the GUID
    std::string codec;     // "H.264", "AAC", ...; "unknown" for a subtype not known here
    std::string subtype;   // the GUID
    std::string fourcc;    // the FOURCC of FOURCC-family subtypes, when printable
    std::string formatType;

    // Video: the displayed size (the source rectangle when the block has one), as ffprobe's
    // width and height, and the coded size of the bitmap header, as its coded_width and
    // coded_height.
    std::optional<std::int32_t> width;
    std::optional<std::int32_t> height;
    std::optional<std::int32_t> codedWidth;
    std::optional<std::int32_t> codedHeight;
    std::optional<std::uint32_t> aspectX; // picture aspect ratio, X:Y
    std::optional<std::uint32_t> aspectY;
    std::optional<std::int64_t> frameDuration; // 100-ns units
    std::optional<std::uint32_t> profile;
    std::optional<std::uint32_t> level;
    std::optional<std::uint32_t> nalLengthSize; // bytes of each NAL unit's length prefix
    // The VIDEOINFOHEADER2 extended colour fields, when AMCONTROL_COLORINFO_PRESENT is set:
    // the DXVA_ExtendedFormat values (0 unknown).
    std::optional<std::uint32_t> colorRange;
    std::optional<std::uint32_t> colorMatrix;
    std::optional<std::uint32_t> colorPrimaries;
    std::optional<std::uint32_t> colorTransfer;

    // Audio.
    std::optional<std::uint32_t> sampleRate;
    std::optional<std::uint32_t> channels;
    std::optional<std::uint32_t> bitsPerSample;
    std::optional<std::uint32_t> mpegLayer;
    std::optional<std::uint32_t> channelMask; // WAVEFORMATEXTENSIBLE's speaker positions

    std::optional<std::uint32_t> bitRate; // bit/s
    // The decoder configuration: the sequence header of an MPEG2VIDEOINFO, the record after
    // a VIDEOINFOHEADER2 (av1C, vpcC), the bytes after a WAVEFORMATEX or
    // WAVEFORMATEXTENSIBLE (AudioSpecificConfig, OpusHead, FLAC STREAMINFO).
    std::vector<std::uint8_t> decoderConfig;
};

MediaTypeDescription DescribeMediaType(const CMediaType& type);
// Frames per second of a frame duration; 0 for none.
double FrameRate(std::int64_t frameDuration);
