// In-memory records of the FLV header, a tag record header and the audio / video sub-headers.
#pragma once

#include <cstdint>

struct FlvHeader {
    std::uint8_t version;
    std::uint8_t flags; // audio-present and video-present bits; pins come from the tags found
    std::uint32_t dataOffset;
};

struct FlvTag {
    std::uint32_t previousTagSize;
    std::uint8_t type;
    std::uint32_t dataSize;  // 24 bits used
    std::uint32_t timestamp; // milliseconds, extension applied
    std::uint32_t streamId;
};

// The first two data bytes of a tag, when the reader's window held them at the start of its
// data: the sub-header byte and the packet type byte that follows it in AAC, AVC and HEVC.
struct FlvBodyStart {
    bool known = false;
    bool enhanced = false; // an audio or video tag with the enhanced header
    std::uint8_t first = 0;
    std::uint8_t second = 0;
};

struct FlvVideoTagHeader {
    std::uint8_t frameType;
    std::uint8_t codecId;
};

struct FlvAudioTagHeader {
    std::uint8_t soundFormat;
    std::uint8_t soundRate;
    std::uint8_t soundSize;
    std::uint8_t soundType;
};

// The fields of an audio tag's sub-header byte.
inline FlvAudioTagHeader AudioTagHeaderOf(std::uint8_t byte) {
    return FlvAudioTagHeader{
        static_cast<std::uint8_t>(byte >> 4), static_cast<std::uint8_t>((byte >> 2) & 0x03),
        static_cast<std::uint8_t>((byte >> 1) & 0x01), static_cast<std::uint8_t>(byte & 0x01)};
}
