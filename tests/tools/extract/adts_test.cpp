// ADTS headers: audio specific configs, what a header can describe, and its fields.
#include "tools/extract/adts.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(AdtsTest, AudioSpecificConfigs) {
    const struct {
        Bytes config;
        std::optional<AacConfig> expected;
    } cases[] = {
        // LC, 44100 Hz, stereo, followed by an SBR sync extension: the core is what counts.
        {{0x12, 0x10, 0x56, 0xE5, 0x00}, AacConfig{2, 4, 2}},
        // LC, 48000 Hz, mono.
        {{0x11, 0x88}, AacConfig{2, 3, 1}},
        // Explicit SBR (object type 5) over LC: 24000 Hz core, 48000 Hz extension.
        {{0x2B, 0x11, 0x88, 0x00}, AacConfig{2, 6, 2}},
        // An escaped object type (31, then 6 bits): 32 + 1 = 33.
        {{0xF8, 0x26, 0x20}, AacConfig{33, 3, 1}},
        // An explicit frequency (index 15) is not read.
        {{0x17, 0x80, 0x00, 0x00, 0x00}, std::nullopt},
        // Too short.
        {{0x12}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << &c - &cases[0]);
        const std::optional<AacConfig> got = ParseAudioSpecificConfig(c.config);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (!got) {
            continue;
        }
        EXPECT_EQ(got->objectType, c.expected->objectType);
        EXPECT_EQ(got->samplingIndex, c.expected->samplingIndex);
        EXPECT_EQ(got->channelConfig, c.expected->channelConfig);
    }
}

TEST(AdtsTest, WhatTheHeaderCanDescribe) {
    EXPECT_TRUE(FitsAdts({2, 4, 2}));
    EXPECT_TRUE(FitsAdts({1, 0, 7}));
    EXPECT_FALSE(FitsAdts({5, 4, 2})); // the profile field holds object types 1 to 4
    EXPECT_FALSE(FitsAdts({33, 4, 2}));
    EXPECT_FALSE(FitsAdts({2, 13, 2})); // not in the frequency table
    EXPECT_FALSE(FitsAdts({2, 4, 0}));  // channels in a program config element
}

TEST(AdtsTest, HeaderFields) {
    // LC (profile 1), 44100 Hz (index 4), stereo, 100 payload bytes: frame length 107.
    const auto header = AdtsHeader({2, 4, 2}, 100);
    ASSERT_TRUE(header);
    EXPECT_EQ(Bytes(header->begin(), header->end()),
              (Bytes{0xFF, 0xF1, 0x50, 0x80, 0x0D, 0x7F, 0xFC}));
    // Seven channels, Main: the channel configuration straddles bytes 2 and 3.
    const auto seven = AdtsHeader({1, 3, 7}, 0);
    ASSERT_TRUE(seven);
    EXPECT_EQ((*seven)[2], 0x0D);
    EXPECT_EQ((*seven)[3] >> 6, 3);
    // The 13-bit frame length holds at most 8191 bytes, the header included.
    EXPECT_TRUE(AdtsHeader({2, 4, 2}, 8191 - kAdtsHeaderSize));
    EXPECT_FALSE(AdtsHeader({2, 4, 2}, 8192 - kAdtsHeaderSize));
}

} // namespace
