// CBitRing: a most-significant-bit-first reader over a small ring of bytes, with the
// Exp-Golomb codes of ITU-T H.265 9.2. Reading past the written bytes never fails: the ring
// yields no further bits, so a truncated parameter set reads as zeros.
//
// Created for one parse and used by one thread.
#pragma once

#include <array>
#include <cstdint>

class CBitRing {
public:
    static constexpr std::int32_t kMaxStorageSize = 256;

    // The bytes are held inline, so creation cannot fail; `capacity` is clamped to
    // 1..kMaxStorageSize. A ring of capacity c holds at most c - 1 unread bytes.
    explicit CBitRing(std::int32_t capacity);

    CBitRing(const CBitRing&) = delete;
    CBitRing& operator=(const CBitRing&) = delete;

    // Appends `count` bytes. Bytes that would overwrite unread ones are dropped: with the
    // write index caught up with the read index, a full ring would read as empty.
    void Write(const std::uint8_t* bytes, std::int32_t count);
    bool IsEmpty() const { return readIndex == writeIndex && bitsLeft == 0; }

    // u(n) for n in 1..32 (larger n is taken as 32, n < 1 reads nothing and gives 0). When the
    // ring runs empty first, the bits read so far come back right-aligned.
    std::uint32_t ReadBits(std::int32_t n);
    // ue(v). 0 once the ring is exhausted or after more than 33 leading zeros; a code whose
    // value exceeds 32 bits (32 or 33 leading zeros) gives 0xFFFFFFFF.
    std::uint32_t ReadUe();
    // se(v), saturated at the top of the signed 32-bit range.
    std::int32_t ReadSe();

private:
    std::array<std::uint8_t, kMaxStorageSize> storage{};
    std::int32_t storageSize;
    std::int32_t writeIndex = 0;
    std::int32_t readIndex = 0;
    std::uint8_t currentByte = 0; // next unread bit in the most significant position
    std::int32_t bitsLeft = 0;    // unread bits of currentByte, 0..8
};
