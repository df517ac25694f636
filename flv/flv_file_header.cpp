/*
 * Checks the signature and version of an FLV header, then reads its big-endian DataOffset from
 * bytes 5 to 8.
 */
#include "flv/flv_file_header.h"

#include "flv/flv_format.h"

#include <algorithm>

std::optional<std::uint32_t> FlvFirstRecordOffset(std::span<const std::uint8_t> header) {
    // Guards the fixed indexes below, the highest being 8.
    if (header.size() < kFlvHeaderSize) {
        return std::nullopt;
    }
    const std::uint32_t signature = (std::uint32_t{header[0]} << 16) |
                                    (std::uint32_t{header[1]} << 8) | std::uint32_t{header[2]};
    if (signature != kFlvSignature || header[3] != kFlvVersion) {
        return std::nullopt;
    }
    const std::uint32_t dataOffset = (std::uint32_t{header[5]} << 24) |
                                     (std::uint32_t{header[6]} << 16) |
                                     (std::uint32_t{header[7]} << 8) | std::uint32_t{header[8]};
    // A DataOffset of 0 gives 9, while 13 stays 13.
    return std::max(dataOffset, kFlvHeaderSize);
}
