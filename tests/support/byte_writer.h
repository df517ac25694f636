// ByteWriter: big-endian byte string building for test fixtures.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace flvtest {

using Bytes = std::vector<std::uint8_t>;

class ByteWriter {
public:
    ByteWriter& U8(std::uint32_t v);
    ByteWriter& U16(std::uint32_t v);
    ByteWriter& U24(std::uint32_t v);
    ByteWriter& U32(std::uint32_t v);
    ByteWriter& U64(std::uint64_t v);
    ByteWriter& F64(double v); // IEEE 754, big-endian
    ByteWriter& Append(std::span<const std::uint8_t> bytes);
    ByteWriter& Append(std::initializer_list<std::uint8_t> bytes);
    ByteWriter& Text(std::string_view text); // raw characters, no length
    ByteWriter& Fill(std::size_t count, std::uint8_t value);

    // Overwrites 4 bytes at `offset` (big-endian).
    void PatchU32(std::size_t offset, std::uint32_t v);

    std::size_t Size() const { return bytes.size(); }
    const Bytes& Data() const { return bytes; }
    Bytes Take() { return std::move(bytes); }

private:
    Bytes bytes;
};

// The parts one after another.
Bytes Concat(std::initializer_list<Bytes> parts);

// `rbsp` after `header`, an emulation prevention byte before every 00-03 that follows two
// zeros (ITU-T H.264 7.4.1, H.265 7.4.2).
Bytes NalUnitOf(std::span<const std::uint8_t> header, std::span<const std::uint8_t> rbsp);

// Bits, most significant first; for codec headers (H.263, VP6, SPS) in fixtures.
class BitWriter {
public:
    BitWriter& Bits(std::uint64_t value, int count);
    BitWriter& Ue(std::uint64_t value); // Exp-Golomb ue(v)
    BitWriter& Se(std::int64_t value);
    // Pads with zero bits to a byte boundary and returns the bytes.
    Bytes Take();

private:
    Bytes bytes;
    int bitsInLast = 8;
};

} // namespace flvtest
