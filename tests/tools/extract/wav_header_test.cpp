// WAVE headers: PCM fields, odd data padding, and what WAVE cannot hold.
#include "tools/extract/wav_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Reads little-endian: 44 AC 00 00 gives 44100. The top byte is widened before the shift because a
// uint8_t promotes to int, where 0x80 or more shifted by 24 does not fit.
std::uint32_t U32At(const std::array<std::uint8_t, kWavHeaderSize>& h, std::size_t at) {
    return h[at] | (h[at + 1] << 8) | (h[at + 2] << 16) |
           (static_cast<std::uint32_t>(h[at + 3]) << 24);
}

std::uint16_t U16At(const std::array<std::uint8_t, kWavHeaderSize>& h, std::size_t at) {
    return static_cast<std::uint16_t>(h[at] | (h[at + 1] << 8));
}

TEST(WavHeaderTest, PcmFields) {
    const auto h = WavHeader({2, 44100, 16}, 1000);
    ASSERT_TRUE(h);
    EXPECT_EQ(std::memcmp(h->data(), "RIFF", 4), 0);
    // The RIFF size leaves out its own 8 bytes of tag and size, so a 44-byte header counts as 36.
    EXPECT_EQ(U32At(*h, 4), 36u + 1000u);
    EXPECT_EQ(std::memcmp(h->data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(U32At(*h, 16), 16u);
    EXPECT_EQ(U16At(*h, 20), 1);       // PCM
    EXPECT_EQ(U16At(*h, 22), 2);       // channels
    EXPECT_EQ(U32At(*h, 24), 44100u);  // rate
    // 44100 frames of 4 bytes, each 2 channels x 16 bits / 8.
    EXPECT_EQ(U32At(*h, 28), 176400u); // bytes per second
    EXPECT_EQ(U16At(*h, 32), 4);       // block
    EXPECT_EQ(U16At(*h, 34), 16);
    EXPECT_EQ(std::memcmp(h->data() + 36, "data", 4), 0);
    EXPECT_EQ(U32At(*h, 40), 1000u);
}

TEST(WavHeaderTest, OddDataIsPaddedInTheRiffSize) {
    const auto h = WavHeader({1, 22050, 8}, 101);
    ASSERT_TRUE(h);
    EXPECT_EQ(WavPadding(101), 1u);
    EXPECT_EQ(WavPadding(100), 0u);
    // The pad byte counts in the RIFF size (138) but not in the data size, which stays 101.
    EXPECT_EQ(U32At(*h, 4), 36u + 101u + 1u);
    EXPECT_EQ(U32At(*h, 40), 101u);
}

TEST(WavHeaderTest, WhatWaveCannotHold) {
    EXPECT_FALSE(WavHeader({0, 44100, 16}, 0));
    EXPECT_FALSE(WavHeader({2, 0, 16}, 0));
    EXPECT_FALSE(WavHeader({2, 44100, 12}, 0));
    EXPECT_FALSE(WavHeader({2, 44100, 0}, 0));
    // The limit depends on the padding. 0xFFFFFFFF - 37 is even, and with the 36 header bytes
    // makes 0xFFFFFFFE. One byte more is odd, needs a pad byte, and reaches 2^32.
    EXPECT_TRUE(WavHeader({2, 44100, 16}, 0xFFFFFFFFull - 37));
    EXPECT_FALSE(WavHeader({2, 44100, 16}, 0xFFFFFFFFull - 36));
    // Cut to 32 bits this size would be 0 and look valid, so the check has to be made on the
    // 64-bit value.
    EXPECT_FALSE(WavHeader({2, 44100, 16}, 1ull << 40));
}

} // namespace
