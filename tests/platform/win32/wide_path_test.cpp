// Wide names to UTF-8 paths: every encoding length, unpaired surrogates and malformed names.
#include "platform/win32/utf_convert.h"
#include "platform/win32/wide_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using WideString = std::basic_string<WCHAR>;

// Checks that WideToUtf8 and PathFromWide accept well-formed UTF-16 and turn down the rest. The
// table pairs each input with a verdict and the UTF-8 bytes it must give, and one loop runs the
// rows in the strict mode. The path test then sends null, a malformed name and a good name through
// the same path object.
struct ConversionCase {
    const char* what;
    WideString utf16;
    bool valid;
    std::string utf8;
};

// The strict conversion that file names go through.
TEST(WidePathUtf8Test, ConvertsEachEncodingLengthAndRejectsUnpairedSurrogates) {
    // The pair D83D DE00 decodes as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes the four
    // bytes F0 9F 98 80.
    const std::vector<ConversionCase> cases = {
        {"empty", WideString(), true, ""},
        {"ASCII", WideString(WIDE("a/b.flv")), true, "a/b.flv"},
        {"two bytes", WideString{0x00E9}, true, "\xC3\xA9"},
        {"three bytes", WideString{0x20AC}, true, "\xE2\x82\xAC"},
        {"last before surrogates", WideString{0xD7FF}, true, "\xED\x9F\xBF"},
        {"first after surrogates", WideString{0xE000}, true, "\xEE\x80\x80"},
        {"surrogate pair", WideString{0xD83D, 0xDE00}, true, "\xF0\x9F\x98\x80"},
        {"highest code point", WideString{0xDBFF, 0xDFFF}, true, "\xF4\x8F\xBF\xBF"},
        {"high surrogate at the end", WideString{u'a', 0xD800}, false, ""},
        {"low surrogate alone", WideString{0xDC00, u'a'}, false, ""},
        {"high surrogate before a letter", WideString{0xD800, u'a'}, false, ""},
        {"two high surrogates", WideString{0xD800, 0xD800, 0xDC00}, false, ""},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.what);
        std::string utf8;
        EXPECT_EQ(WideToUtf8(c.utf16, utf8, UtfErrors::Fail), c.valid) << c.what;
        // After a refusal the output string is not compared, so its content in that case is left
        // open.
        if (c.valid) {
            EXPECT_EQ(utf8, c.utf8) << c.what;
        }
    }
}

TEST(WidePathTest, RefusesNullAndMalformedNames) {
    std::filesystem::path path;
    EXPECT_EQ(PathFromWide(nullptr, path), E_POINTER);
    const WideString malformed{u'x', 0xDC00};
    EXPECT_EQ(PathFromWide(malformed.c_str(), path), E_INVALIDARG);
    const WideString name{u'd', u'/', 0x00E9, u'.', u'f', u'l', u'v'};
    // A failed conversion ends the test here, since the comparison below would then mean nothing.
    ASSERT_EQ(PathFromWide(name.c_str(), path), S_OK);
    EXPECT_EQ(path, std::filesystem::path(u8"d/\u00E9.flv"));
}

} // namespace
