// The FLV file layout: header and record sizes, tag types, the codes and sizes of the audio
// and video sub-headers, and how much of a file the splitter reads to discover its streams.
// Facts only, no code: the host program reads files by the same numbers.
#pragma once

#include <cstdint>

// Header: "FLV", version, flags, DataOffset.
constexpr std::uint32_t kFlvSignature = 0x464C56;
constexpr std::uint32_t kFlvVersion = 1;
constexpr std::uint32_t kFlvHeaderSize = 9;
// The header's flags byte: the writer says which streams the file holds.
constexpr std::uint8_t kFlvHeaderFlagAudio = 0x04;
constexpr std::uint8_t kFlvHeaderFlagVideo = 0x01;
// A record as the reader sees it: PreviousTagSize (4) followed by the 11-byte tag header.
constexpr std::uint32_t kFlvPreviousTagSizeBytes = 4;
constexpr std::uint32_t kFlvTagHeaderSize = 11;
constexpr std::uint32_t kFlvRecordHeaderSize = kFlvPreviousTagSizeBytes + kFlvTagHeaderSize;
// PreviousTagSize and the tag type byte after it: a scan for a record boundary has read this
// much of a record when its type byte is behind it.
constexpr std::uint32_t kFlvRecordThroughTypeSize = kFlvPreviousTagSizeBytes + 1;

// Audio and video data begin with a one-byte sub-header (FlvAudioTagHeader,
// FlvVideoTagHeader). AVC and HEVC data go on with a packet type byte and a 24-bit
// composition time, AAC data with a packet type byte.
constexpr std::uint32_t kFlvMediaSubHeaderSize = 1;
constexpr std::uint32_t kFlvAvcPacketHeaderSize = 4;
constexpr std::uint32_t kFlvAacPacketHeaderSize = 1;

// Discovery examines at most this many tags from DataOffset, script tags included.
constexpr std::uint32_t kFlvDiscoveryTagLimit = 100;
// A stream that the header or the metadata announces but those tags did not show is looked
// for further, up to this much tag time after the first audio or video tag and this many
// bytes after DataOffset, whichever comes first (the defaults of the splitter's settings).
constexpr std::uint32_t kFlvLateStreamSearchMs = 10000;
constexpr std::int64_t kFlvLateStreamSearchBytes = 16 * 1024 * 1024;
// A tag timestamp that goes back by more than this against its stream's last one is a reset,
// repaired (the default of the splitter's setting); the lower 24 bits of a timestamp wrap
// after this many ms when a writer leaves the extended byte at 0.
constexpr std::uint32_t kFlvBackwardJumpRepairMs = 2000;
constexpr std::int64_t kFlvTimestampWrapMs = std::int64_t{1} << 24;
// The splitter's byte reader caches this many bytes (a signed 32-bit count, as the reader
// takes it).
constexpr std::int32_t kFlvReaderCacheSize = 2048;

// The check bytes registered for the FLV byte stream, in the registry's text form (offset,
// length, mask, value): the signature and version 1. ASCII, so it widens character by
// character.
inline constexpr char kFlvCheckBytes[] = "0,4,,464C5601";

enum FlvTagType : std::uint8_t {
    kFlvTagAudio = 8,
    kFlvTagVideo = 9,
    kFlvTagScript = 18,
};

enum FlvFrameType : std::uint8_t {
    kFlvFrameKey = 1,
    kFlvFrameInter = 2,
    kFlvFrameDisposable = 3,
    kFlvFrameGeneratedKey = 4,
    kFlvFrameCommand = 5,
};

enum FlvVideoCodec : std::uint8_t {
    kFlvCodecJpeg = 1,
    kFlvCodecSorensonH263 = 2,
    kFlvCodecScreenVideo = 3,
    kFlvCodecVp6 = 4,
    kFlvCodecVp6Alpha = 5,
    kFlvCodecScreenVideo2 = 6,
    kFlvCodecAvc = 7,
    kFlvCodecHevc12 = 12,
    kFlvCodecHevc13 = 13,
};

enum FlvSoundFormat : std::uint8_t {
    kFlvSoundPcm = 0,
    kFlvSoundAdpcm = 1,
    kFlvSoundMp3 = 2,
    kFlvSoundPcmLittleEndian = 3,
    kFlvSoundNellymoser16k = 4,
    kFlvSoundNellymoser8k = 5,
    kFlvSoundNellymoser = 6,
    kFlvSoundG711ALaw = 7,
    kFlvSoundG711MuLaw = 8,
    kFlvSoundExHeader = 9, // enhanced FLV: a FourCC names the codec
    kFlvSoundAac = 10,
    kFlvSoundSpeex = 11,
    kFlvSoundMp38k = 14,
    kFlvSoundDeviceSpecific = 15,
};

// Packet type byte of AVC and HEVC video data.
enum FlvAvcPacketType : std::uint8_t {
    kFlvAvcSequenceHeader = 0,
    kFlvAvcNalu = 1,
    kFlvAvcEndOfSequence = 2,
};

// Packet type byte of AAC audio data.
enum FlvAacPacketType : std::uint8_t {
    kFlvAacSequenceHeader = 0,
    kFlvAacRaw = 1,
};
