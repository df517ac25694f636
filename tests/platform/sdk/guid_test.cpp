// GUID text: the braced form both ways, and what it refuses.
#include "platform/sdk/guid.h"
#include "platform/sdk/media_guids.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The braced form is 38 characters, and StringFromGUID2 counts the terminator too, hence 39 for
// both the buffer and the result. A failed EXPECT still lets the helper return a value, which an
// ASSERT would not.
std::u16string Text(REFGUID guid) {
    OLECHAR buffer[39];
    EXPECT_EQ(StringFromGUID2(guid, buffer, 39), 39);
    return buffer;
}

TEST(GuidTextTest, RoundTripsThroughTheBracedForm) {
    const GUID guid = {
        0x6B1E42A7, 0x3C58, 0x4F0D, {0x9A, 0x21, 0x7E, 0x84, 0xC3, 0xD5, 0xB0, 0xF6}};
    EXPECT_EQ(Text(guid), u"{6B1E42A7-3C58-4F0D-9A21-7E84C3D5B0F6}");
    // The all-zero GUID equals the initial value of parsed, so for that one the S_OK carries the
    // proof; the others also show that the fields were written.
    for (const GUID& g : {guid, MEDIATYPE_Stream, FORMAT_VideoInfo2, GUID_NULL}) {
        CLSID parsed{};
        ASSERT_EQ(CLSIDFromString(Text(g).c_str(), &parsed), S_OK);
        EXPECT_TRUE(IsEqualGUID(parsed, g));
    }
}

// The expected value is the media type constant itself, so this also ties the text to the binary
// field order.
TEST(GuidTextTest, AcceptsLowerCaseDigits) {
    CLSID parsed{};
    ASSERT_EQ(CLSIDFromString(u"{e436eb83-524f-11ce-9f53-0020af0ba770}", &parsed), S_OK);
    EXPECT_TRUE(IsEqualGUID(parsed, MEDIATYPE_Stream));
}

TEST(GuidTextTest, RejectsAnythingButTheExactBracedForm) {
    const char16_t* const rejected[] = {
        u"",
        u"E436EB83-524F-11CE-9F53-0020AF0BA770",    // no braces
        u"{E436EB83-524F-11CE-9F53-0020AF0BA770",   // no closing brace
        u"{E436EB83-524F-11CE-9F53-0020AF0BA770}x", // trailing text
        u"{E436EB83-524F-11CE-9F53-0020AF0BA77}",   // one digit short
        u"{E436EB83-524F-11CE-9F530-020AF0BA770}",  // hyphen misplaced
        u"{E436EB83+524F-11CE-9F53-0020AF0BA770}",  // wrong separator
        u"{E436EB8G-524F-11CE-9F53-0020AF0BA770}",  // not hex
        u"{ E436EB8-524F-11CE-9F53-0020AF0BA770}",  // space
        u"{E436EB83-524F-11CE-9F53-0020AF0BA770 }", // space at the end
    };
    for (const char16_t* text : rejected) {
        // Starts as a real GUID, so that a parse which fails without touching its target is
        // noticed.
        CLSID parsed = MEDIATYPE_Video;
        EXPECT_EQ(CLSIDFromString(text, &parsed), CO_E_CLASSSTRING);
        EXPECT_TRUE(IsEqualGUID(parsed, GUID_NULL)) << "the target is cleared";
    }
    CLSID parsed{};
    // Null text counts as malformed text, while a null target is a bad argument even when the text
    // is good.
    EXPECT_EQ(CLSIDFromString(nullptr, &parsed), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromString(u"{E436EB83-524F-11CE-9F53-0020AF0BA770}", nullptr), E_INVALIDARG);
}

TEST(GuidTextTest, NeedsRoomForTheTerminator) {
    OLECHAR buffer[39] = {};
    // One element short of the 39 needed: the result is 0, not a truncated text.
    EXPECT_EQ(StringFromGUID2(MEDIATYPE_Audio, buffer, 38), 0);
    EXPECT_EQ(StringFromGUID2(MEDIATYPE_Audio, nullptr, 39), 0);
}

} // namespace
