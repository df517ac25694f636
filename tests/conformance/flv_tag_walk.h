// A plain walk over the tag records of an FLV file, for the suite's own look at what FFmpeg
// wrote: where each tag is, its type and time, and the codec bytes that open its data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct FlvTagSummary {
    std::uint64_t tagStart = 0; // offset of the 11-byte tag header (what ffprobe calls pos)
    std::uint8_t type = 0;
    std::uint32_t dataSize = 0;
    std::uint32_t timeMs = 0;    // Timestamp with TimestampExtended
    std::uint8_t codecByte = 0;  // the first data byte (sub-header), 0 for empty tags
    std::uint8_t packetType = 0; // the second data byte (AVC / HEVC / AAC packet type), or 0
};

// Every complete tag record of `file` (which may be a prefix of a longer file), in file
// order; a header that is not FLV gives none.
std::vector<FlvTagSummary> WalkFlvTags(std::span<const std::uint8_t> file);

// The time the splitter counts its sample times from: the earlier of the first audio tag and
// the first video key frame that carry media (no decoder configuration record).
std::optional<std::uint32_t> FirstTimestamp(std::span<const FlvTagSummary> tags);

// Moves every AVC coded-picture tag `delayMs` later and its composition time as much lower,
// so that each picture keeps its presentation time and the offsets turn negative where they
// were below the delay. Rewrites `file` in place.
void DelayAvcDecodeTimes(std::span<std::uint8_t> file, std::uint32_t delayMs);
