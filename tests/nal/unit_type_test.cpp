// Unit types from header bytes, and the type ranges the splitter and its tools decide on.
#include "nal/h264_unit_type.h"
#include "nal/hevc_unit_type.h"

#include <gtest/gtest.h>

namespace {

// The byte is shifted right by one and masked to six bits: 0x40 gives 32, 0x42 gives 33 and 0x26
// gives 19. The lowest bit belongs to the next header field, so 0x01 is type 0.
TEST(UnitType, HevcTypeIsBitsOneToSixOfTheFirstHeaderByte) {
    EXPECT_EQ(nal::HevcUnitTypeOf(0x40), static_cast<std::uint8_t>(nal::HevcUnitType::kVps));
    EXPECT_EQ(nal::HevcUnitTypeOf(0x42), static_cast<std::uint8_t>(nal::HevcUnitType::kSps));
    EXPECT_EQ(nal::HevcUnitTypeOf(0x26), static_cast<std::uint8_t>(nal::HevcUnitType::kIdrWRadl));
    EXPECT_EQ(nal::HevcUnitTypeOf(0xFF), 0x3F); // forbidden_zero_bit and the layer id's top bit
    EXPECT_EQ(nal::HevcUnitTypeOf(0x01), 0);
}

TEST(UnitType, HevcRanges) {
    struct Case {
        std::uint8_t type;
        bool vcl;
        bool irap;
        bool blaIdrCra;
    };
    // The rows sit on both sides of each boundary: slice types end at 31, random access types run
    // from 16 to 23, and the BLA, IDR and CRA types among them stop at 21. Types 22 and 23 are
    // reserved, so they count as IRAP but not as one of the named kinds.
    const Case cases[] = {
        {0, true, false, false},   {9, true, false, false},   {15, true, false, false},
        {16, true, true, true},    {19, true, true, true},    {21, true, true, true},
        {22, true, true, false},   {23, true, true, false},   {24, true, false, false},
        {31, true, false, false},  {32, false, false, false}, {34, false, false, false},
        {63, false, false, false},
    };
    for (const Case& c : cases) {
        // The cast makes the trace print a number; a std::uint8_t would print as a character.
        SCOPED_TRACE(static_cast<int>(c.type));
        EXPECT_EQ(nal::IsHevcVcl(c.type), c.vcl);
        EXPECT_EQ(nal::IsHevcIrap(c.type), c.irap);
        EXPECT_EQ(nal::IsHevcBlaIdrOrCra(c.type), c.blaIdrCra);
    }
}

// The upper three bits do not affect the type: 0x67 gives 7, 0x68 gives 8, 0x65 gives 5, an IDR
// slice, and 0x41 gives 1.
TEST(UnitType, H264TypeIsTheLowFiveBits) {
    EXPECT_EQ(nal::H264UnitTypeOf(0x67), static_cast<std::uint8_t>(nal::H264UnitType::kSps));
    EXPECT_EQ(nal::H264UnitTypeOf(0x68), static_cast<std::uint8_t>(nal::H264UnitType::kPps));
    EXPECT_TRUE(nal::IsH264Idr(nal::H264UnitTypeOf(0x65)));
    EXPECT_FALSE(nal::IsH264Idr(nal::H264UnitTypeOf(0x41)));
}

} // namespace
