/*
 * Cuts packets into segments, gathers them into a page and writes the page with its checksum. Add
 * fills `lacing` and `body` and calls Flush itself when a further segment finds the table full; a
 * caller ends a page early with Flush, and the stream with Flush(true). `packetOpen` and
 * `continuing` carry the state of a split packet across the page boundary.
 */
#include "tools/extract/ogg_page_writer.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::size_t kMaxSegments = 255;
constexpr std::size_t kSegmentSize = 255;
constexpr std::size_t kPageHeaderSize = 27;
// Before it come the magic (4), version (1), flags (1), granule (8), serial (4) and sequence (4).
constexpr std::size_t kCrcAt = 22;
constexpr std::uint8_t kOggVersion = 0;
constexpr std::uint8_t kContinued = 0x01;
constexpr std::uint8_t kBeginOfStream = 0x02;
constexpr std::uint8_t kEndOfStream = 0x04;
constexpr std::uint32_t kCrcPolynomial = 0x04C11DB7;

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t r = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            // Eight single-bit steps, top bit first, are folded into each entry, so that OggCrc
            // can take a byte at a time.
            r = (r & 0x80000000u) != 0 ? (r << 1) ^ kCrcPolynomial : r << 1;
        }
        table[i] = r;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint64_t v, int count) {
    for (int i = 0; i < count; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

} // namespace

std::uint32_t OggCrc(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0;
    for (const std::uint8_t byte : bytes) {
        crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ byte) & 0xFF];
    }
    return crc;
}

bool OggPageWriter::Add(std::span<const std::uint8_t> packet, std::int64_t granule) {
    // A lacing value of 255 says the packet goes on, so a packet of a multiple of 255 bytes
    // ends with a segment of 0.
    do {
        // A full page goes out only when another segment needs room, so a packet ending exactly on
        // segment 255 still puts its granule on that page.
        if (lacing.size() == kMaxSegments && !Flush()) {
            return false;
        }
        // 600 bytes give the lacing values 255, 255, 90; 510 bytes give 255, 255, 0; an empty
        // packet gives a single 0.
        const std::size_t take = std::min(packet.size(), kSegmentSize);
        lacing.push_back(static_cast<std::uint8_t>(take));
        body.insert(body.end(), packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(take));
        packet = packet.subspan(take);
        packetOpen = take == kSegmentSize;
    } while (packetOpen);
    // Set only after the last segment: a page flushed inside the loop keeps the granule of an
    // earlier packet that ended on it, or kNoGranule.
    pageGranule = granule;
    lastGranule = granule;
    return true;
}

bool OggPageWriter::Flush(bool endOfStream) {
    if (lacing.empty() && !endOfStream) {
        return true;
    }
    std::uint8_t flags = continuing ? kContinued : 0;
    flags |= sequence == 0 ? kBeginOfStream : 0;
    flags |= endOfStream ? kEndOfStream : 0;
    // An empty last page repeats the position where the stream ended.
    const std::int64_t granule = lacing.empty() ? lastGranule : pageGranule;
    std::vector<std::uint8_t> page = {'O', 'g', 'g', 'S', kOggVersion, flags};
    page.reserve(kPageHeaderSize + lacing.size() + body.size());
    PutLittleEndian(page, static_cast<std::uint64_t>(granule), 8);
    PutLittleEndian(page, serial, 4);
    PutLittleEndian(page, sequence, 4);
    PutLittleEndian(page, 0, 4); // the CRC, computed with this field zero
    page.push_back(static_cast<std::uint8_t>(lacing.size()));
    page.insert(page.end(), lacing.begin(), lacing.end());
    page.insert(page.end(), body.begin(), body.end());
    const std::uint32_t crc = OggCrc(page);
    for (int i = 0; i < 4; ++i) {
        page[kCrcAt + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    ++sequence;
    // When Add flushes in the middle of a packet, the next page must carry the continued flag.
    continuing = packetOpen;
    lacing.clear();
    body.clear();
    pageGranule = kNoGranule;
    return file.Write(page);
}
