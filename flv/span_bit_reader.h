// Bits of a byte span, most significant first, for the codec headers of enhanced FLV. Reads
// past the end yield zero bits and mark the reader overrun, so that a parser reads its
// fields in order and checks once at the end whether the bytes were there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

class SpanBitReader {
public:
    explicit SpanBitReader(std::span<const std::uint8_t> bytes) : data(bytes) {}

    // Up to 32 bits.
    std::uint32_t Bits(int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            value = (value << 1) | Bit();
        }
        return value;
    }
    std::uint32_t Bit() {
        if (position >= data.size() * 8) {
            overrun = true;
            return 0;
        }
        const std::uint32_t bit = (data[position / 8] >> (7 - position % 8)) & 1;
        ++position;
        return bit;
    }
    void Skip(std::size_t count) {
        position += count;
        if (position > data.size() * 8) {
            overrun = true;
        }
    }
    bool Overrun() const { return overrun; }

private:
    std::span<const std::uint8_t> data;
    std::size_t position = 0;
    bool overrun = false;
};
