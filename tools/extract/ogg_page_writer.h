// OggPageWriter: packets of one logical Ogg stream (RFC 3533) laced into pages, each page
// with its CRC. A packet longer than a page's 255 segments goes on in continued pages; one
// page is held in memory at a time (at most 255 * 255 bytes).
#pragma once

#include "tools/extract/output_file.h"

#include <cstdint>
#include <span>
#include <vector>

// The page checksum: CRC-32 of polynomial 0x04C11DB7, no reflection, initial value and
// final XOR 0, over the page with its CRC field zero.
std::uint32_t OggCrc(std::span<const std::uint8_t> bytes);

class OggPageWriter {
public:
    static constexpr std::int64_t kNoGranule = -1; // a page on which no packet ends

    // Borrows `file`, which must outlive the writer.
    OggPageWriter(std::uint32_t serial, OutputFile& file) : serial(serial), file(file) {}

    // Adds a packet to the page being filled; `granule` is the stream position at its end.
    // Full pages are written as the packet fills them.
    [[nodiscard]] bool Add(std::span<const std::uint8_t> packet, std::int64_t granule);
    // Writes the page being filled (an empty one only when `endOfStream` asks for it, as the
    // last page).
    [[nodiscard]] bool Flush(bool endOfStream = false);
    // The segments of the page being filled.
    std::size_t PendingSegments() const { return lacing.size(); }

private:
    std::uint32_t serial;
    OutputFile& file;
    std::uint32_t sequence = 0;
    std::vector<std::uint8_t> lacing;
    std::vector<std::uint8_t> body;
    std::int64_t pageGranule = kNoGranule;
    std::int64_t lastGranule = 0;
    bool packetOpen = false; // the page ends inside a packet
    bool continuing = false; // the page being filled begins inside a packet
};
