// The walk over length-prefixed units: each length field size, zero-length units, length
// fields and units cut short by the end, and the exact-chain test built on it.
#include "nal/length_prefixed.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using nal::UnitStatus;

struct Walk {
    std::vector<Bytes> units;
    std::vector<std::size_t> offsets;
    // A walk stops only on a status other than kUnit, so a finished Walk never still holds this
    // starting value.
    UnitStatus end = UnitStatus::kUnit;
    std::size_t position = 0;
};

// Collects units until the first status that is not kUnit. Zero-length units count as units and
// are collected too; they still move the walk on by the size of their length field, so the loop
// ends.
Walk WalkAll(const Bytes& data, std::size_t fieldSize, std::size_t start = 0) {
    Walk walk;
    nal::LengthPrefixedUnits units(data, fieldSize, start);
    for (nal::PrefixedUnit unit = units.Next();; unit = units.Next()) {
        if (unit.status != UnitStatus::kUnit) {
            walk.end = unit.status;
            break;
        }
        // The bytes are copied, so the Walk does not depend on `data` after the return.
        walk.units.emplace_back(unit.bytes.begin(), unit.bytes.end());
        walk.offsets.push_back(unit.offset);
    }
    // Read after the failing Next: a field or unit that is cut short does not move the position,
    // which therefore names the start of the length field that could not be satisfied.
    walk.position = units.Position();
    return walk;
}

TEST(LengthPrefixed, WalksUnitsUntilTheDataEndsOrRunsShort) {
    struct Case {
        const char* what;
        Bytes data;
        std::size_t fieldSize;
        std::vector<Bytes> units;
        UnitStatus end;
        std::size_t position; // where the walk stopped
    };
    // In "length field cut short" the first unit takes bytes 0 to 4; two bytes remain where four
    // are needed, so the walk stops at 5. In "a length above 255" the field 01 00 means 256 with
    // one byte left, so it stops at 0. A field size outside 1 to 4 gives kCutShort at once, even
    // though data is there.
    const Case cases[] = {
        {"empty", {}, 4, {}, UnitStatus::kEnd, 0},
        {"two 4-byte-length units",
         {0, 0, 0, 2, 0x40, 1, 0, 0, 0, 1, 0x26},
         4,
         {{0x40, 1}, {0x26}},
         UnitStatus::kEnd,
         11},
        {"1-byte lengths",
         {2, 0xAA, 0xBB, 1, 0xCC},
         1,
         {{0xAA, 0xBB}, {0xCC}},
         UnitStatus::kEnd,
         5},
        {"2-byte lengths", {0, 3, 1, 2, 3}, 2, {{1, 2, 3}}, UnitStatus::kEnd, 5},
        {"3-byte lengths", {0, 0, 1, 7}, 3, {{7}}, UnitStatus::kEnd, 4},
        {"a length above 255", Bytes{1, 0, 0xAA}, 2, {}, UnitStatus::kCutShort, 0},
        {"zero-length units", {0, 0, 0, 0, 0, 1, 9}, 2, {{}, {}, {9}}, UnitStatus::kEnd, 7},
        {"zero length as the last field", {1, 9, 0}, 1, {{9}, {}}, UnitStatus::kEnd, 3},
        {"length field cut short", {0, 0, 0, 1, 0x40, 0, 0}, 4, {{0x40}}, UnitStatus::kCutShort, 5},
        {"length past the end", {0, 0, 0, 9, 0x40, 1}, 4, {}, UnitStatus::kCutShort, 0},
        {"length one past the end", {0, 3, 1, 2}, 2, {}, UnitStatus::kCutShort, 0},
        {"largest 4-byte length", {0xFF, 0xFF, 0xFF, 0xFF, 1}, 4, {}, UnitStatus::kCutShort, 0},
        {"start code read as a length",
         {0, 0, 0, 1, 0x40, 1},
         4,
         {{0x40}},
         UnitStatus::kCutShort,
         5},
        {"field size 0", {0, 1, 2}, 0, {}, UnitStatus::kCutShort, 0},
        {"field size 5", {0, 0, 0, 0, 1, 7}, 5, {}, UnitStatus::kCutShort, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Walk walk = WalkAll(c.data, c.fieldSize);
        EXPECT_EQ(walk.units, c.units);
        EXPECT_EQ(walk.end, c.end);
        EXPECT_EQ(walk.position, c.position);
    }
}

TEST(LengthPrefixed, ReportsWhereEachUnitBeginsAndStaysAtTheEnd) {
    // The walk starts at 1, past the 0xEE. The field at 1 gives length 2 and a unit at 3; the
    // field at 5 gives length 0 and an empty unit at 7; the field at 7 gives length 1 and a unit
    // at 9, which ends the data exactly.
    const Bytes data = {0xEE, 0, 2, 0xAA, 0xBB, 0, 0, 0, 1, 0xCC};
    const Walk walk = WalkAll(data, 2, 1);
    EXPECT_EQ(walk.offsets, (std::vector<std::size_t>{3, 7, 9}));
    EXPECT_EQ(walk.end, UnitStatus::kEnd);

    // Starting right at the end is valid and yields kEnd, and asking again does not change the
    // answer, so a caller may call Next once too often.
    nal::LengthPrefixedUnits units(data, 2, data.size());
    EXPECT_EQ(units.Next().status, UnitStatus::kEnd);
    EXPECT_EQ(units.Next().status, UnitStatus::kEnd);
    // A start beyond the data is no unit boundary.
    EXPECT_EQ(nal::LengthPrefixedUnits(data, 2, data.size() + 1).Next().status,
              UnitStatus::kCutShort);

    // A unit cut short after a whole length field says where it would begin.
    const Bytes cutData = {0, 5, 1};
    nal::LengthPrefixedUnits cut(cutData, 2);
    const nal::PrefixedUnit unit = cut.Next();
    EXPECT_EQ(unit.status, UnitStatus::kCutShort);
    // The field 00 05 was read in full and only one byte follows it. The offset is the place after
    // the field, 2, and no partial bytes are handed out.
    EXPECT_EQ(unit.offset, 2u);
    EXPECT_TRUE(unit.bytes.empty());
}

TEST(LengthPrefixed, ChainMustFillTheDataExactly) {
    struct Case {
        const char* what;
        Bytes data;
        std::size_t fieldSize;
        bool chain;
    };
    // Empty data is no chain although a walk over it ends with kEnd: at least one unit is
    // required, and a zero-length one is enough. After that the last unit has to end exactly where
    // the data does.
    const Case cases[] = {
        {"one unit", {0, 0, 0, 2, 0x40, 1}, 4, true},
        {"one zero-length unit", {0, 0, 0, 0}, 4, true},
        {"empty data", {}, 4, false},
        {"a byte left over", {0, 0, 0, 1, 0x40, 0}, 4, false},
        {"unit past the end", {0, 0, 0, 3, 0x40, 1}, 4, false},
        // A 3-byte start code and a 320-byte unit behind a 4-byte length begin alike.
        {"00 00 01 40 then 320 bytes",
         [] {
             // Read as a 4-byte length, 00 00 01 40 is 0x140, or 320, and exactly 320 bytes
             // follow. The data counts as a chain even though it also begins with a 3-byte start
             // code, so this test alone cannot tell the two framings apart for such data.
             Bytes b = {0, 0, 1, 0x40};
             b.resize(4 + 320, 0x26);
             return b;
         }(),
         4, true},
        {"field size 0", {0}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nal::IsLengthPrefixedChain(c.data, c.fieldSize), c.chain);
    }
    // The sizes are signed 64-bit values, so a negative number is refused as itself and not first
    // wrapped into a large positive one.
    for (const std::int64_t size : {-1, 0, 5, 8}) {
        EXPECT_FALSE(nal::IsLengthFieldSize(size)) << size;
    }
    for (const std::int64_t size : {1, 2, 3, 4}) {
        EXPECT_TRUE(nal::IsLengthFieldSize(size)) << size;
    }
}

} // namespace
