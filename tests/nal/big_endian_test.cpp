// Big-endian loads of the widths that length fields and records use.
#include "nal/big_endian.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

TEST(BigEndian, LoadsMostSignificantByteFirst) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::uint64_t value;
    };
    // Each further byte moves the earlier ones up by eight bits, so 01 02 03 gives 0x010203. With
    // nine bytes the leading 0x77 is pushed out of the 64-bit result, and no bytes at all give 0.
    const Case cases[] = {
        {{}, 0},
        {{0xAB}, 0xAB},
        {{0x01, 0x02}, 0x0102},
        {{0x01, 0x02, 0x03}, 0x010203},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF},
        {{0x80, 0, 0, 0, 0, 0, 0, 0x01}, 0x8000000000000001},
        {{0x77, 0x80, 0, 0, 0, 0, 0, 0, 0x01}, 0x8000000000000001}, // the last 8 count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        EXPECT_EQ(nal::LoadBigEndian(c.bytes), c.value);
    }
    // Compiles only while the function stays usable in constant expressions.
    static_assert(nal::LoadBigEndian(std::array<std::uint8_t, 2>{0x12, 0x34}) == 0x1234);
}

} // namespace
