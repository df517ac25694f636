// The bit writer behind the parameter-set fixtures.
#include "tests/hevc/bit_writer.h"

#include <bit>

namespace hevctest {

BitWriter& BitWriter::U(int bits, std::uint64_t value) {
    for (int i = bits - 1; i >= 0; --i) {
        // A fresh zero byte is added at each byte boundary, so only one bits need setting and the
        // padding is already zero.
        if (bitCount % 8 == 0) {
            bytes.push_back(0);
        }
        if (((value >> i) & 1) != 0) {
            bytes.back() |= static_cast<std::uint8_t>(0x80 >> (bitCount % 8));
        }
        ++bitCount;
    }
    return *this;
}

BitWriter& BitWriter::Ue(std::uint64_t value) {
    const std::uint64_t code = value + 1;
    const int length = std::bit_width(code);
    // Value 4 gives code 101, preceded by two zeros: 00101. Value 0 has length 1 and no prefix.
    U(length - 1, 0);
    return U(length, code);
}

BitWriter& BitWriter::Se(std::int64_t value) {
    const std::uint64_t magnitude = value < 0 ? static_cast<std::uint64_t>(-value) : value;
    // 2 becomes 3, -2 becomes 4.
    return Ue(value > 0 ? 2 * magnitude - 1 : 2 * magnitude);
}

BitWriter& BitWriter::TrailingBits() {
    // On a byte boundary this adds a whole byte, 0x80.
    Flag(true);
    while (bitCount % 8 != 0) {
        Flag(false);
    }
    return *this;
}

} // namespace hevctest
