// The ring bit reader: bit reads across bytes, wrap-around, and ue(v) / se(v) decoding.
#include "hevc/bit_ring.h"

#include "tests/hevc/bit_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using hevctest::BitWriter;

// A full-size ring holding `bytes`.
struct Ring {
    // The reader exists before this body runs, since its initializer sits on the member below.
    // Write takes a signed 32-bit length, hence the cast.
    explicit Ring(const std::vector<std::uint8_t>& bytes) {
        reader.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    }
    // A ring keeps one slot free, so a fixture has to be shorter than this capacity or its last
    // bytes would be dropped.
    CBitRing reader{CBitRing::kMaxStorageSize};
};

// "0101" → bits, padded with zero bits to whole bytes.
std::vector<std::uint8_t> Bits(const std::string& text) {
    BitWriter w;
    for (const char c : text) {
        w.Flag(c == '1');
    }
    return w.Bytes();
}

// The widths 4, 12, 1 and 23 add up to the 40 bits held, so the ring has to be exactly empty at
// the end.
TEST(BitRingTest, ReadBitsCrossesBytesMostSignificantFirst) {
    Ring held({0x12, 0x34, 0x56, 0x78, 0x9A});
    CBitRing& ring = held.reader;
    EXPECT_EQ(ring.ReadBits(4), 0x1u);
    EXPECT_EQ(ring.ReadBits(12), 0x234u);
    EXPECT_EQ(ring.ReadBits(1), 0u);
    // The mask stands for the top bit of 0x56, which the one-bit read before has already taken.
    EXPECT_EQ(ring.ReadBits(23), 0x56789Au & 0x7FFFFFu);
    EXPECT_TRUE(ring.IsEmpty());
}

TEST(BitRingTest, ReadBits32TakesAFullWord) {
    Ring held({0xFF, 0xFF, 0xFF, 0xFE, 0x80});
    CBitRing& ring = held.reader;
    EXPECT_EQ(ring.ReadBits(32), 0xFFFFFFFEu);
    // The extra bit shows that the 32-bit read moved on by exactly four bytes: it is the top bit
    // of 0x80.
    EXPECT_EQ(ring.ReadBits(1), 1u);
}

// 0xA5 is 1010 0101. Five bits leave 101, so asking for eight yields 5. Once empty, each read
// gives 0, which a caller can tell from a real zero only through IsEmpty.
TEST(BitRingTest, ShortRingReturnsTheRemainingBitsRightAligned) {
    Ring held({0xA5});
    CBitRing& ring = held.reader;
    EXPECT_EQ(ring.ReadBits(5), 0b10100u);
    EXPECT_EQ(ring.ReadBits(8), 0b101u); // not 0xA0: no zero padding at the bottom
    EXPECT_TRUE(ring.IsEmpty());
    EXPECT_EQ(ring.ReadBits(32), 0u);
    EXPECT_EQ(ring.ReadUe(), 0u);
    EXPECT_EQ(ring.ReadSe(), 0);
}

// A width of zero or less returns 0 and consumes nothing: the leading one bit is still there for
// the third read. Width 40 takes just 32 bits, which leaves 0xFF for the last read.
TEST(BitRingTest, WidthsOutsideOneTo32AreHeldThere) {
    Ring held({0x80, 0x00, 0x00, 0x00, 0xFF});
    CBitRing& ring = held.reader;
    EXPECT_EQ(ring.ReadBits(0), 0u);
    EXPECT_EQ(ring.ReadBits(-3), 0u);
    EXPECT_EQ(ring.ReadBits(40), 0x80000000u); // read as 32
    EXPECT_EQ(ring.ReadBits(8), 0xFFu);
}

// Reading two bytes frees indices 0 and 1, so the second write can pass the end of the storage.
// The 24-bit read then gathers indices 2, 3 and 0.
TEST(BitRingTest, WritesWrapAroundTheEndOfStorage) {
    CBitRing ring(4);
    const std::uint8_t first[] = {0x11, 0x22, 0x33};
    ring.Write(first, 3);
    EXPECT_EQ(ring.ReadBits(16), 0x1122u);
    const std::uint8_t second[] = {0x44, 0x55};
    ring.Write(second, 2); // storage indices 3 and 0
    EXPECT_EQ(ring.ReadBits(24), 0x334455u);
    EXPECT_TRUE(ring.IsEmpty());
}

// Four slots hold three unread bytes, so 0x04 and 0x05 are dropped and the 32-bit read returns the
// 24 bits that were kept.
TEST(BitRingTest, KeepsOneSlotFreeInsteadOfOverwritingUnreadBytes) {
    CBitRing ring(4);
    const std::uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05};
    ring.Write(bytes, 5);
    EXPECT_EQ(ring.ReadBits(32), 0x010203u);
    EXPECT_TRUE(ring.IsEmpty());
}

struct UeCase {
    const char* bits;
    // GoogleTest finds this through argument-dependent lookup and prints the code itself when a
    // row fails, not the raw bytes of the struct.
    friend void PrintTo(const UeCase& c, std::ostream* os) { *os << c.bits; }
    std::uint32_t value;
};

class BitRingReadUeTest : public testing::TestWithParam<UeCase> {};

TEST_P(BitRingReadUeTest, DecodesCode) {
    Ring held(Bits(GetParam().bits));
    CBitRing& ring = held.reader;
    EXPECT_EQ(ring.ReadUe(), GetParam().value);
}

// A code with n leading zeros has the value 2^n - 1 plus its n-bit suffix: 000010001 has four
// zeros and the suffix 0001, so 15 + 1 = 16.
INSTANTIATE_TEST_SUITE_P(CBitRing, BitRingReadUeTest,
                         testing::Values(UeCase{"1", 0}, UeCase{"010", 1}, UeCase{"011", 2},
                                         UeCase{"00100", 3}, UeCase{"0001000", 7},
                                         UeCase{"000010001", 16}));

TEST(BitRingTest, ReadUeAtTheEdgesOfThe32BitRange) {
    const std::uint64_t largest = std::numeric_limits<std::uint32_t>::max() - 1; // 31 zeros
    // Ue writes value + 1, so these values become 2^32 - 1, 2^32 and 2^33, with 31, 32 and 33
    // leading zeros. The final 5 would decode wrongly if a saturated code left part of its suffix
    // unread.
    BitWriter w;
    w.Ue(largest).Ue(largest + 1).Ue((std::uint64_t{1} << 33) - 1).Ue(5);
    Ring held(w.Bytes());
    CBitRing& ring = held.reader;
    EXPECT_EQ(ring.ReadUe(), largest);
    EXPECT_EQ(ring.ReadUe(), 0xFFFFFFFFu); // 32 zeros: exactly 2^32 - 1
    EXPECT_EQ(ring.ReadUe(), 0xFFFFFFFFu); // 33 zeros: saturated, suffix consumed
    EXPECT_EQ(ring.ReadUe(), 5u);          // still in step
}

// The input starts with 41 zeros. After 34 are consumed, seven zeros and the first one bit of 0x7F
// make up the next eight bits, 0x01.
TEST(BitRingTest, ReadUeGivesUpOnMoreThan33Zeros) {
    Ring held({0x00, 0x00, 0x00, 0x00, 0x00, 0x7F});
    CBitRing& ring = held.reader;
    EXPECT_EQ(ring.ReadUe(), 0u);       // 34 zeros consumed, no code
    EXPECT_EQ(ring.ReadBits(8), 0x01u); // the bits after the 34th zero
}

struct SeCase {
    const char* bits;
    friend void PrintTo(const SeCase& c, std::ostream* os) { *os << c.bits; }
    std::int32_t value;
};

class BitRingReadSeTest : public testing::TestWithParam<SeCase> {};

TEST_P(BitRingReadSeTest, DecodesCode) {
    Ring held(Bits(GetParam().bits));
    CBitRing& ring = held.reader;
    EXPECT_EQ(ring.ReadSe(), GetParam().value);
}

// Signed codes reuse the unsigned number k: odd k gives (k + 1) / 2 and even k gives -k / 2. So
// 00100 (k = 3) is 2 and 00101 (k = 4) is -2.
INSTANTIATE_TEST_SUITE_P(CBitRing, BitRingReadSeTest,
                         testing::Values(SeCase{"1", 0}, SeCase{"010", 1}, SeCase{"011", -1},
                                         SeCase{"00100", 2}, SeCase{"00101", -2}));

TEST(BitRingTest, ReadSeSaturatesAtTheTopOfTheSignedRange) {
    BitWriter w;
    // Written with Ue to set the unsigned number directly: 2^32 - 2, 2^32 - 3 and 2^32 - 1. The
    // last one maps to 2^31, one more than an int32 can hold.
    w.Ue(0xFFFFFFFEu).Ue(0xFFFFFFFDu).Ue(0xFFFFFFFFu);
    Ring held(w.Bytes());
    CBitRing& ring = held.reader;
    EXPECT_EQ(ring.ReadSe(), -2147483647);                              // even: -(2^31 - 1)
    EXPECT_EQ(ring.ReadSe(), 2147483647);                               // odd: 2^31 - 1
    EXPECT_EQ(ring.ReadSe(), std::numeric_limits<std::int32_t>::max()); // 2^31, saturated
}

} // namespace
