// BitWriter: writes u(n), ue(v) and se(v) fields most significant bit first, so that parameter
// set fixtures read like the syntax tables they follow.
#pragma once

#include <cstdint>
#include <vector>

namespace hevctest {

class BitWriter {
public:
    // u(n) for n in 0..64: the low `bits` bits of `value`.
    BitWriter& U(int bits, std::uint64_t value);
    BitWriter& Flag(bool value) { return U(1, value ? 1 : 0); }
    // ue(v); values up to 2^33 - 2 make the over-long codes the reader must survive.
    BitWriter& Ue(std::uint64_t value);
    BitWriter& Se(std::int64_t value);
    // rbsp_trailing_bits(): a one bit, then zeros up to the byte boundary.
    BitWriter& TrailingBits();

    std::size_t BitCount() const { return bitCount; }
    // The bits written, padded with zeros to whole bytes.
    const std::vector<std::uint8_t>& Bytes() const { return bytes; }

private:
    std::vector<std::uint8_t> bytes;
    std::size_t bitCount = 0;
};

} // namespace hevctest
