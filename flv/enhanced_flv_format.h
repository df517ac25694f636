// The enhanced FLV layout of audio and video tag bodies: the extended header bit and sound
// format, packet types, ModEx, multitrack framing, FourCCs, video commands and the
// multichannel configuration codes. Facts only, no code, like flv_format.h.
#pragma once

#include "flv/flv_format.h"

#include <cstdint>

// The FourCC as a number: its four ASCII characters, first character most significant.
constexpr std::uint32_t EnhancedFourcc(char a, char b, char c, char d) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d));
}

constexpr std::uint32_t kFourccAvc1 = EnhancedFourcc('a', 'v', 'c', '1');
constexpr std::uint32_t kFourccHvc1 = EnhancedFourcc('h', 'v', 'c', '1');
constexpr std::uint32_t kFourccVvc1 = EnhancedFourcc('v', 'v', 'c', '1');
constexpr std::uint32_t kFourccAv01 = EnhancedFourcc('a', 'v', '0', '1');
constexpr std::uint32_t kFourccVp08 = EnhancedFourcc('v', 'p', '0', '8');
constexpr std::uint32_t kFourccVp09 = EnhancedFourcc('v', 'p', '0', '9');
constexpr std::uint32_t kFourccMp4a = EnhancedFourcc('m', 'p', '4', 'a');
constexpr std::uint32_t kFourccMp3 = EnhancedFourcc('.', 'm', 'p', '3');
constexpr std::uint32_t kFourccOpus = EnhancedFourcc('O', 'p', 'u', 's');
constexpr std::uint32_t kFourccFlac = EnhancedFourcc('f', 'L', 'a', 'C');
constexpr std::uint32_t kFourccAc3 = EnhancedFourcc('a', 'c', '-', '3');
constexpr std::uint32_t kFourccEac3 = EnhancedFourcc('e', 'c', '-', '3');

// Video: the top bit of the first byte marks the extended header; the frame type keeps its
// three bits below it and the packet type takes the low four.
constexpr std::uint8_t kEnhancedVideoFlag = 0x80;
constexpr unsigned kEnhancedFrameTypeShift = 4;
constexpr std::uint8_t kEnhancedFrameTypeMask = 0x07;
constexpr std::uint8_t kEnhancedLowMask = 0x0F;
// Audio: the sound format that was reserved before marks the extended header.
constexpr std::uint8_t kEnhancedSoundFormat = 9;

enum EnhancedVideoPacketType : std::uint8_t {
    kVideoSequenceStart = 0,
    kVideoCodedFrames = 1,
    kVideoSequenceEnd = 2,
    kVideoCodedFramesX = 3,
    kVideoMetadata = 4,
    kVideoMpeg2TsSequenceStart = 5,
    kVideoMultitrack = 6,
    kVideoModEx = 7,
};

enum EnhancedAudioPacketType : std::uint8_t {
    kAudioSequenceStart = 0,
    kAudioCodedFrames = 1,
    kAudioSequenceEnd = 2,
    kAudioMultichannelConfig = 4,
    kAudioMultitrack = 5,
    kAudioModEx = 7,
};

enum EnhancedMultitrackType : std::uint8_t {
    kOneTrack = 0,
    kManyTracks = 1,
    kManyTracksManyCodecs = 2,
};

// ModEx: a size byte (data size n + 1); when that makes 256, a 16-bit size follows (m + 1).
constexpr std::uint32_t kModExEscapedSize = 256;
enum EnhancedModExType : std::uint8_t {
    kModExTimestampOffsetNano = 0,
};
constexpr std::uint32_t kTimestampOffsetNanoBytes = 3;
constexpr std::uint32_t kTimestampOffsetNanoMax = 999999;

enum EnhancedVideoCommand : std::uint8_t {
    kVideoCommandStartSeek = 0,
    kVideoCommandEndSeek = 1,
};

// Field sizes of the framing.
constexpr std::uint32_t kEnhancedFourccSize = 4;
constexpr std::uint32_t kEnhancedTrackSizeBytes = 3;
constexpr std::uint32_t kEnhancedCompositionBytes = 3;

// MultichannelConfig: order byte, count byte, then a map or a mask.
enum EnhancedChannelOrder : std::uint8_t {
    kChannelOrderUnspecified = 0,
    kChannelOrderNative = 1,
    kChannelOrderCustom = 2,
};
// Channel ids of a custom map; the native mask has bit i for id i.
enum EnhancedChannel : std::uint8_t {
    kChannelFrontLeft = 0,
    kChannelFrontRight = 1,
    kChannelFrontCenter = 2,
    kChannelLfe1 = 3,
    kChannelBackLeft = 4,
    kChannelBackRight = 5,
    kChannelFrontLeftCenter = 6,
    kChannelFrontRightCenter = 7,
    kChannelBackCenter = 8,
    kChannelSideLeft = 9,
    kChannelSideRight = 10,
    kChannelTopCenter = 11,
    kChannelTopFrontLeft = 12,
    kChannelTopFrontCenter = 13,
    kChannelTopFrontRight = 14,
    kChannelTopBackLeft = 15,
    kChannelTopBackCenter = 16,
    kChannelTopBackRight = 17,
    kChannelLfe2 = 18,
    kChannelTopSideLeft = 19,
    kChannelTopSideRight = 20,
    kChannelBottomFrontCenter = 21,
    kChannelBottomFrontLeft = 22,
    kChannelBottomFrontRight = 23,
    kChannelUnused = 0xFE,
    kChannelUnknown = 0xFF,
};
