// Removing emulation-prevention bytes from HEVC payloads.
#include "hevc/emulation_prevention.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace {

// One row of the table: the payload goes through the filter and is compared with the bytes that
// should remain. The name also becomes the test's name, so it has to be unique and made of
// letters, digits or underscores.
struct Case {
    const char* name;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
    std::vector<std::uint8_t> input;
    std::vector<std::uint8_t> kept; // the first bytes of the buffer afterwards
};

class EmulationPreventionTest : public testing::TestWithParam<Case> {};

TEST_P(EmulationPreventionTest, KeepsTheRbsp) {
    // The filter works in place, so it gets a copy and the parameter stays intact for the other
    // rows.
    std::vector<std::uint8_t> buffer = GetParam().input;
    const std::uint32_t count =
        RemoveEmulationPrevention(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    // A fatal check, because the count bounds the iterator range below: a count beyond the buffer
    // would read past its end.
    ASSERT_EQ(count, GetParam().kept.size());
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + count), GetParam().kept);
}

// A 03 after two zeros is dropped whatever follows it, even 0xFF or the end of the input. 00 00 01
// ends the payload, and with a four-byte start code the extra zero in front counts as payload and
// stays. In SeveralEscapes the second 03 goes because two input zeros follow the first one. Inputs
// of three bytes or fewer keep nothing, even without a start code.
INSTANTIATE_TEST_SUITE_P(Cases, EmulationPreventionTest,
                         testing::Values(Case{"OneEscape",
                                              {0x01, 0x00, 0x00, 0x03, 0x01, 0x20, 0x40, 0x41},
                                              {0x01, 0x00, 0x00, 0x01, 0x20, 0x40, 0x41}},
                                         Case{"StopsAtStartCode",
                                              {0x42, 0x01, 0x01, 0x00, 0x00, 0x01, 0x40, 0x01},
                                              {0x42, 0x01, 0x01}},
                                         Case{"FourByteStartCodeKeepsItsFirstZero",
                                              {0x42, 0x01, 0x00, 0x00, 0x00, 0x01, 0x40},
                                              {0x42, 0x01, 0x00}},
                                         Case{"SeveralEscapes",
                                              {0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x07},
                                              {0x00, 0x00, 0x00, 0x00, 0x00, 0x07}},
                                         Case{"EscapeBeforeAnyByteIsRemoved",
                                              {0x10, 0x00, 0x00, 0x03, 0xFF},
                                              {0x10, 0x00, 0x00, 0xFF}},
                                         Case{"EscapeAsTheLastByte",
                                              {0x10, 0x20, 0x00, 0x00, 0x03},
                                              {0x10, 0x20, 0x00, 0x00}},
                                         Case{"TwoZerosAtTheEndStay",
                                              {0x10, 0x20, 0x30, 0x00, 0x00},
                                              {0x10, 0x20, 0x30, 0x00, 0x00}},
                                         Case{"ThreeBytesAreTooFew", {0x00, 0x00, 0x03}, {}},
                                         Case{"Empty", {}, {}}),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(EmulationPreventionEdgeTest, NullBufferKeepsNothing) {
    // The length is nonzero on purpose: the null pointer alone has to give 0.
    EXPECT_EQ(RemoveEmulationPrevention(nullptr, 16), 0u);
}

} // namespace
