// Finding IRAP pictures in length-prefixed and start-code HEVC units.
#include "flv/irap_picture.h"
#include "tests/support/byte_writer.h"

#include <gtest/gtest.h>

namespace {

using flvtest::Bytes;

// Feeds HasIrapPicture small hand-made buffers in both framings, length prefixes and start codes,
// and checks whether a random access picture is found behind other units and in malformed data.
constexpr HevcProbeResult kPrefixed = HevcProbeResult::kLengthPrefixed;
constexpr HevcProbeResult kStartCodes = HevcProbeResult::kStartCodes;

// NAL unit header bytes of a type (ITU-T H.265 7.3.1.2).
constexpr std::uint8_t Header(int type) {
    // The type sits above the lowest bit of the first byte, so 19 becomes 38. The 1 that follows
    // in the data is the second header byte.
    return static_cast<std::uint8_t>(type << 1);
}

TEST(IrapPictureTest, LengthPrefixedUnits) {
    struct Case {
        const char* what;
        Bytes data;
        bool irap;
    };
    const Case cases[] = {
        {"IDR after a prefix SEI", {0, 0, 0, 2, Header(39), 1, 0, 0, 0, 2, Header(19), 1}, true},
        {"CRA", {0, 0, 0, 3, Header(21), 1, 0xAA}, true},
        {"BLA", {0, 0, 0, 3, Header(16), 1, 0xAA}, true},
        {"trailing picture", {0, 0, 0, 3, Header(1), 1, 0xAA}, false},
        {"RASL is not IRAP", {0, 0, 0, 3, Header(22), 1, 0xAA}, false},
        {"unit past the data", {0, 0, 0, 9, Header(19), 1, 0xAA}, false},
        {"too short", {0, 0, 0, 1}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasIrapPicture(kPrefixed, 4, c.data), c.irap) << c.what;
        SCOPED_TRACE(::testing::Message() << c.what);
    }
    // With 2-byte lengths the search must step over the type 1 unit to reach type 20.
    EXPECT_TRUE(HasIrapPicture(kPrefixed, 2, Bytes{0, 2, Header(1), 1, 0, 3, Header(20), 1, 0xAA}));
    EXPECT_FALSE(
        HasIrapPicture(kPrefixed, 0, Bytes{0, 0, 0, 3, Header(21), 1, 0xAA})); // no length size
}

TEST(IrapPictureTest, StartCodeUnits) {
    // Mixes a four-byte and a three-byte start code.
    EXPECT_TRUE(
        HasIrapPicture(kStartCodes, 4, Bytes{0, 0, 0, 1, Header(35), 1, 0, 0, 1, Header(19), 1}));
    EXPECT_FALSE(HasIrapPicture(kStartCodes, 4, Bytes{0, 0, 0, 1, Header(1), 1, 0x55, 0x66}));
    // Zeros without a closing 1 never form a start code.
    EXPECT_FALSE(HasIrapPicture(kStartCodes, 4, Bytes(64, 0x00)));
}

} // namespace
