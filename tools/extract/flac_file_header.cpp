/*
 * Checks that a codec's setup data begins with the FLAC marker and a STREAMINFO block, then cuts
 * out those 42 bytes as a file header.
 */
#include "tools/extract/flac_file_header.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr std::string_view kFlacMarker = "fLaC";
constexpr std::size_t kBlockHeaderSize = 4;
constexpr std::size_t kStreamInfoSize = 34;
constexpr std::uint8_t kLastBlock = 0x80;
constexpr std::uint8_t kBlockTypeMask = 0x7F; // type 0 is STREAMINFO

} // namespace

std::optional<std::vector<std::uint8_t>> FlacFileHeader(std::span<const std::uint8_t> setupData) {
    constexpr std::size_t kSize = kFlacMarker.size() + kBlockHeaderSize + kStreamInfoSize;
    const std::size_t typeAt = kFlacMarker.size();
    // The size test comes first so that the indexing stays in range. The block length is 24 bits,
    // big-endian, so 34 must read 0, 0, 34.
    if (setupData.size() < kSize ||
        !std::equal(kFlacMarker.begin(), kFlacMarker.end(), setupData.begin()) ||
        (setupData[typeAt] & kBlockTypeMask) != 0 || setupData[typeAt + 1] != 0 ||
        setupData[typeAt + 2] != 0 || setupData[typeAt + 3] != kStreamInfoSize) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> header(setupData.begin(), setupData.begin() + kSize);
    // Without this bit a reader would take the first frame for another metadata block header.
    header[typeAt] |= kLastBlock; // only STREAMINFO goes into the file
    return header;
}
