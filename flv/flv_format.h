// The FLV file layout: header and record sizes, tag types and the codec codes of the audio
// and video sub-headers.
#pragma once

#include <cstdint>

// Header: "FLV", version, flags, DataOffset.
constexpr std::uint32_t kFlvSignature = 0x464C56;
constexpr std::uint32_t kFlvVersion = 1;
constexpr std::uint32_t kFlvHeaderSize = 9;
// A record as the reader sees it: PreviousTagSize (4) followed by the 11-byte tag header.
constexpr std::uint32_t kFlvPreviousTagSizeBytes = 4;
constexpr std::uint32_t kFlvTagHeaderSize = 11;
constexpr std::uint32_t kFlvRecordHeaderSize = kFlvPreviousTagSizeBytes + kFlvTagHeaderSize;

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
    kFlvSoundReserved = 9,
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
