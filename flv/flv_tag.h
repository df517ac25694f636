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
