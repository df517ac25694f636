#include "hevc/bit_ring.h"

#include <algorithm>
#include <limits>

namespace {

constexpr std::int32_t kMaxReadBits = 32;
// A run of more zeros than this is taken for missing data rather than a code. Conforming codes
// have at most 31 (ITU-T H.265 9.2 caps codeNum at 2^32 - 2); up to 33 are still consumed.
constexpr std::int32_t kMaxUeLeadingZeros = 32;
// Prefix length from which 2^leadingZeroBits - 1 + suffix no longer fits in 32 bits.
constexpr std::int32_t kUeOverflowLeadingZeros = 32;

} // namespace

CBitRing::CBitRing(std::int32_t capacity)
    : storageSize(std::clamp(capacity, std::int32_t{1}, kMaxStorageSize)) {}

void CBitRing::Write(const std::uint8_t* bytes, std::int32_t count) {
    if (bytes == nullptr || count <= 0) {
        return;
    }
    const std::int32_t unread = (writeIndex - readIndex + storageSize) % storageSize;
    const std::int32_t room = storageSize - 1 - unread;
    const std::int32_t accepted = std::min(count, room);
    for (std::int32_t i = 0; i < accepted; ++i) {
        storage[static_cast<std::size_t>(writeIndex)] = bytes[i];
        writeIndex = (writeIndex + 1) % storageSize;
    }
}

std::uint32_t CBitRing::ReadBits(std::int32_t n) {
    n = std::min(n, kMaxReadBits);
    std::uint32_t result = 0;
    while (n > 0 && !IsEmpty()) {
        if (bitsLeft == 0) {
            currentByte = storage[static_cast<std::size_t>(readIndex)];
            bitsLeft = 8;
            readIndex = (readIndex + 1) % storageSize;
        }
        const std::int32_t m = std::min(n, bitsLeft);
        // m is 1..8, so neither shift reaches the width of its operand.
        result = (result << m) | static_cast<std::uint32_t>(currentByte >> (8 - m));
        currentByte = static_cast<std::uint8_t>(currentByte << m);
        bitsLeft -= m;
        n -= m;
    }
    return result;
}

std::uint32_t CBitRing::ReadUe() {
    // ITU-T H.265 9.2: codeNum = 2^leadingZeroBits - 1 + read_bits(leadingZeroBits).
    if (ReadBits(1) == 1) {
        return 0;
    }
    std::int32_t leadingZeros = 1;
    while (ReadBits(1) == 0) {
        if (leadingZeros > kMaxUeLeadingZeros) {
            return 0;
        }
        ++leadingZeros;
    }
    if (leadingZeros >= kUeOverflowLeadingZeros) {
        // Consume the suffix to stay in step, then saturate: the value is at least 2^32 - 1,
        // which no bound check accepts.
        ReadBits(kMaxReadBits);
        ReadBits(leadingZeros - kMaxReadBits);
        return std::numeric_limits<std::uint32_t>::max();
    }
    const std::uint32_t base = (std::uint32_t{1} << leadingZeros) - 1;
    return base + ReadBits(leadingZeros);
}

std::int32_t CBitRing::ReadSe() {
    // ITU-T H.265 9.2.2: odd codeNum k maps to (k + 1) / 2, even k to -(k / 2).
    const std::uint64_t codeNum = ReadUe();
    const std::uint64_t magnitude = (codeNum + 1) / 2;
    constexpr std::uint64_t kMaxMagnitude = std::numeric_limits<std::int32_t>::max();
    if ((codeNum & 1) != 0) {
        return static_cast<std::int32_t>(std::min(magnitude, kMaxMagnitude));
    }
    // An even codeNum is at most 2^32 - 2, so its magnitude fits.
    return -static_cast<std::int32_t>(magnitude);
}
