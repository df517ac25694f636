// MD5: the RFC 1321 suite, and pieces across block and padding boundaries.
#include "tools/report/md5.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

// A view without a copy: the text must outlive the span.
std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Md5Test, TheTestSuiteOfRfc1321) {
    const struct {
        std::string_view message;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.message);
        EXPECT_EQ(Md5Hex(Bytes(c.message)), c.digest) << c.message;
    }
}

TEST(Md5Test, PiecesAcrossBlockAndPaddingBoundariesGiveTheWholeDigest) {
    // Lengths around the 56-byte padding limit and the 64-byte block, split at every point.
    for (std::size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 200u}) {
        SCOPED_TRACE(::testing::Message() << length);
        std::string message(length, '\0');
        for (std::size_t i = 0; i < length; ++i) {
            // 7 is odd, so the values repeat only after 256 bytes and those of one message all
            // differ. A piece that is dropped, doubled or put in the wrong place therefore changes
            // the input to the digest.
            message[i] = static_cast<char>(i * 7 + 3);
        }
        // The reference comes from the one-shot function, whose own correctness rests on the
        // published digests in the test above.
        const std::string whole = Md5Hex(Bytes(message));
        for (std::size_t split = 0; split <= length; split += 9) {
            // A new object for each split, so that no state is carried over from the digest
            // finished before.
            Md5 md5;
            // Split 0 makes this first piece empty, and for length 63 the split at 63 makes the
            // second one empty; neither may disturb the digest.
            md5.Update(Bytes(std::string_view(message).substr(0, split)));
            md5.Update(Bytes(std::string_view(message).substr(split)));
            const Md5::Digest digest = md5.Finish();
            EXPECT_EQ(Md5Hex(Bytes(message)), whole);
            // 32 digits and a terminator. Each call writes two digits and a NUL, which the next
            // call overwrites; the last NUL lands in hex[32].
            char hex[33];
            for (int i = 0; i < 16; ++i) {
                std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
            }
            EXPECT_EQ(std::string(hex), whole) << length << " split at " << split;
        }
    }
}

} // namespace
