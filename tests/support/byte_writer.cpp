// Big-endian byte string building for test fixtures.
#include "tests/support/byte_writer.h"

#include <bit>
#include <cstring>

namespace flvtest {

ByteWriter& ByteWriter::U8(std::uint32_t v) {
    // The cast keeps the low 8 bits, which lets the wider writers pass shifted values without
    // masking them first.
    bytes.push_back(static_cast<std::uint8_t>(v));
    return *this;
}
ByteWriter& ByteWriter::U16(std::uint32_t v) {
    // High byte first: 0x1234 gives 12 34. Bits above the low 16 are dropped, and U32 relies on
    // that for its second half.
    return U8(v >> 8).U8(v);
}
ByteWriter& ByteWriter::U24(std::uint32_t v) {
    return U8(v >> 16).U8(v >> 8).U8(v);
}
ByteWriter& ByteWriter::U32(std::uint32_t v) {
    return U16(v >> 16).U16(v);
}
ByteWriter& ByteWriter::U64(std::uint64_t v) {
    return U32(static_cast<std::uint32_t>(v >> 32)).U32(static_cast<std::uint32_t>(v));
}
ByteWriter& ByteWriter::F64(double v) {
    // The bit pattern is written, not a converted integer: 1.0 gives 3F F0 and six zero bytes.
    return U64(std::bit_cast<std::uint64_t>(v));
}

ByteWriter& ByteWriter::Append(std::span<const std::uint8_t> data) {
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
}
ByteWriter& ByteWriter::Append(std::initializer_list<std::uint8_t> data) {
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
}
ByteWriter& ByteWriter::Text(std::string_view text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
}
ByteWriter& ByteWriter::Fill(std::size_t count, std::uint8_t value) {
    bytes.insert(bytes.end(), count, value);
    return *this;
}

void ByteWriter::PatchU32(std::size_t offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        // The shift runs 24, 16, 8, 0. All four bytes must have been written before: at() throws
        // std::out_of_range past the end, and the buffer never grows here.
        bytes.at(offset + i) = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    }
}

BitWriter& BitWriter::Bits(std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        // A count of 8 means the last byte is full or there is none yet. That is why the member
        // starts at 8: the first bit adds a byte before back() is used.
        if (bitsInLast == 8) {
            bytes.push_back(0);
            bitsInLast = 0;
        }
        if ((value >> i) & 1) {
            bytes.back() |= static_cast<std::uint8_t>(0x80 >> bitsInLast);
        }
        ++bitsInLast;
    }
    return *this;
}

// The code is value + 1 in binary behind one zero fewer than its width. For 3 the code is 100, the
// width 3, and the bits written are 00100.
BitWriter& BitWriter::Ue(std::uint64_t value) {
    const std::uint64_t code = value + 1;
    const int width = std::bit_width(code);
    return Bits(0, width - 1).Bits(code, width);
}

BitWriter& BitWriter::Se(std::int64_t value) {
    // Positive values take the odd codes and the rest the even ones: 0, 1, -1, 2, -2 become 0, 1,
    // 2, 3, 4.
    return Ue(value > 0 ? static_cast<std::uint64_t>(2 * value - 1)
                        : static_cast<std::uint64_t>(-2 * value));
}

Bytes BitWriter::Take() {
    // New bytes start as zero, so the unused low bits already are the padding. With the count back
    // at 8, a later bit opens a new byte instead of touching the moved-out vector.
    bitsInLast = 8;
    return std::move(bytes);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

Bytes NalUnitOf(std::span<const std::uint8_t> header, std::span<const std::uint8_t> rbsp) {
    constexpr std::uint8_t kEmulationPrevention = 0x03;
    Bytes unit(header.begin(), header.end());
    int zeros = 0;
    for (const std::uint8_t byte : rbsp) {
        // 00 00 01 becomes 00 00 03 01. The count restarts at the inserted byte and then takes in
        // the current one, so four zeros become 00 00 03 00 00. Zeros in the header are not
        // counted.
        if (zeros == 2 && byte <= kEmulationPrevention) {
            unit.push_back(kEmulationPrevention);
            zeros = 0;
        }
        unit.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return unit;
}

} // namespace flvtest
