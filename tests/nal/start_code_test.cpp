// Start-code search and recognition: 3- and 4-byte codes, bytes that only look like one,
// searches from any offset, and the fast scan against a byte-by-byte reference.
#include "nal/start_code.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::size_t ReferenceFind(const Bytes& data, std::size_t from) {
    // Written as i + 3 <= size because size - 3 would wrap around for data shorter than three
    // bytes. An offset beyond the end skips the loop and also returns the data's size.
    for (std::size_t i = from; i + 3 <= data.size(); ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            return i;
        }
    }
    return data.size();
}

TEST(StartCode, FindsTheFirstCodeAtOrAfterTheOffset) {
    struct Case {
        const char* what;
        Bytes data;
        std::size_t from;
        std::size_t found;
    };
    // The result is the position of 00 00 01, so a 4-byte code is found one byte after its first
    // zero, and seven zeros before the 01 give 5. "Not found" is the data's size and never the
    // offset passed in: searching three bytes from 9 gives 3.
    const Case cases[] = {
        {"empty", {}, 0, 0},
        {"two zeros only", {0, 0}, 0, 2},
        {"3-byte code at the start", {0, 0, 1, 0x40}, 0, 0},
        {"4-byte code found at its last three bytes", {0, 0, 0, 1, 0x40}, 0, 1},
        {"code as the last three bytes", {0x40, 0, 0, 1}, 0, 1},
        {"emulation prevention is no code", {0, 0, 3, 1, 0, 0, 2}, 0, 7},
        {"00 00 02", {0, 0, 2, 0, 0, 1}, 0, 3},
        {"01 before zeros", {1, 0, 0, 1}, 0, 1},
        {"long run of zeros", {0, 0, 0, 0, 0, 0, 0, 1, 9}, 0, 5},
        {"from past the first code", {0, 0, 1, 0x40, 0, 0, 1, 0x42}, 1, 4},
        {"from inside a code", {0, 0, 1, 0x40}, 1, 4},
        {"from the end", {0, 0, 1}, 3, 3},
        {"from beyond the end", {0, 0, 1}, 9, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nal::FindStartCode(c.data, c.from), c.found);
    }
}

// Every run of up to 8 bytes over {0, 1, 2, 3} from every offset: the scan that skips ahead
// agrees with one that looks at every position.
TEST(StartCode, FastScanAgreesWithAByteByByteSearch) {
    for (std::size_t size = 0; size <= 8; ++size) {
        // Four values per position make 4^size patterns, 65536 for the longest run, each of them
        // searched from size + 1 offsets.
        std::size_t patterns = 1;
        for (std::size_t i = 0; i < size; ++i) {
            patterns *= 4;
        }
        for (std::size_t pattern = 0; pattern < patterns; ++pattern) {
            Bytes data(size);
            std::size_t digits = pattern;
            // The pattern number is read as base-4 digits, lowest first, so counting through the
            // numbers produces every byte run once. Pattern 16 at size 3 becomes 0, 0, 1, a start
            // code.
            for (std::uint8_t& byte : data) {
                byte = static_cast<std::uint8_t>(digits % 4);
                digits /= 4;
            }
            for (std::size_t from = 0; from <= size; ++from) {
                ASSERT_EQ(nal::FindStartCode(data, from), ReferenceFind(data, from))
                    << "pattern " << pattern << " of size " << size << " from " << from;
            }
        }
    }
}

TEST(StartCode, SizeOfTheCodeAtAPosition) {
    struct Case {
        const char* what;
        Bytes data;
        std::size_t pos;
        std::size_t size;
    };
    // The answer depends on the position asked about: in 00 00 00 01 it is 4 at position 0 and 3
    // at position 1. FindStartCode reports position 1 for that data, so its result leads to size
    // 3, and the extra zero has to be looked for one byte earlier. 0 means that no code starts
    // there, which includes positions at or past the end.
    const Case cases[] = {
        {"3-byte", {0, 0, 1, 0x40}, 0, 3},
        {"4-byte", {0, 0, 0, 1, 0x40}, 0, 4},
        {"4-byte as the whole data", {0, 0, 0, 1}, 0, 4},
        {"3-byte inside a 4-byte", {0, 0, 0, 1}, 1, 3},
        {"five zeros then 01: not at 0", {0, 0, 0, 0, 1}, 0, 0},
        {"cut short", {0, 0}, 0, 0},
        {"cut short 4-byte", {0, 0, 0}, 0, 0},
        {"emulation prevention", {0, 0, 3, 1}, 0, 0},
        {"later position", {0x40, 0x01, 0, 0, 1}, 2, 3},
        {"at the end", {0, 0, 1}, 3, 0},
        {"beyond the end", {0, 0, 1}, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nal::StartCodeSizeAt(c.data, c.pos), c.size);
    }
}

} // namespace
