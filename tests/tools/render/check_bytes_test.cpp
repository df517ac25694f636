// Check-byte strings: the files they match, and strings not in the form.
#include "tools/render/check_bytes.h"

#include "flv/flv_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A reader over `file`, with negative offsets from its end.
ByteReader Over(const Bytes& file) {
    return [file](std::int64_t offset, std::uint32_t count) -> std::optional<Bytes> {
        const auto size = static_cast<std::int64_t>(file.size());
        const std::int64_t start = offset < 0 ? size + offset : offset;
        if (start < 0 || start + count > size) {
            return std::nullopt;
        }
        return Bytes(file.begin() + start, file.begin() + start + count);
    };
}

TEST(CheckBytesTest, MatchingFiles) {
    const Bytes flv = {'F', 'L', 'V', 0x01, 0x05, 0, 0, 0, 9, 0xAB, 0xCD};
    const struct {
        const char* text;
        bool matches;
    } cases[] = {
        {kFlvCheckBytes, true},        // the string the module registers
        {"0,4,,464c5601", true},       // either case of hexadecimal
        {" 0 , 4 , , 464C5601", true}, // spaces around the fields
        {"0,4,,464C5602", false},
        {"0,4,FFFFFF00,464C5602", true}, // the mask leaves the version out
        {"1,2,,4C56", true},
        {"-2,2,,ABCD", true}, // from the end of the file
        {"-2,2,,ABCE", false},
        {"0,3,,464C56,9,2,,ABCD", true}, // every group must match
        {"0,3,,464C56,9,2,,ABCE", false},
        {"8,4,,09ABCDEF", false}, // beyond the end
        {"-20,2,,4649", false},   // before the start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.text);
        const auto terms = ParseCheckBytes(c.text);
        ASSERT_TRUE(terms) << c.text;
        EXPECT_EQ(MatchesCheckBytes(*terms, Over(flv)), c.matches) << c.text;
    }
}

TEST(CheckBytesTest, StringsNotInTheFormMatchNothing) {
    for (const char* text : {"", "0,4,,", "0,4,464C5601", "0,4,,464C56", "0,4,,464C560102",
                             "0,4,,464C56G1", "x,4,,464C5601", "0,0,,", "0,-1,,46",
                             "0,4,FF,464C5601", "0,4,,464C5601,1", "0,99999999,,00"}) {
        EXPECT_FALSE(ParseCheckBytes(text)) << text;
    }
}

} // namespace
