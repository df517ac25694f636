// Code-page conversions: UTF-8 as the ANSI code page, buffer rules and ill-formed input.
#include "platform/sdk/hresult.h"
#include "platform/win32/code_page.h"
#include "platform/win32/last_error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Converts the whole of `text` (no terminator) with a size query first, as callers do.
std::u16string ToWide(UINT codePage, const std::string& text, DWORD flags = 0) {
    // A null buffer with size 0 asks for the number of UTF-16 units needed. The explicit byte
    // count keeps a terminator out of that number.
    const int size = MultiByteToWideChar(codePage, flags, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
    // A failed query gives 0 and so an empty string, which then fails the caller's comparison with
    // the expected text.
    std::u16string wide(static_cast<std::size_t>(size), u'\0');
    if (size > 0) {
        // The second call must write exactly what the query promised. A difference is recorded as
        // a failure, and the string is still returned.
        EXPECT_EQ(MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()),
                                      wide.data(), size),
                  size);
    }
    return wide;
}

// The reverse of ToWide, with the same query and fill steps. The last two arguments stay null
// because UTF-8 accepts neither a default character nor a used-default flag.
std::string ToNarrow(UINT codePage, const std::u16string& wide, DWORD flags = 0) {
    const int size = WideCharToMultiByte(
        codePage, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (size > 0) {
        EXPECT_EQ(WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()),
                                      text.data(), size, nullptr, nullptr),
                  size);
    }
    return text;
}

TEST(CodePageTest, TheAnsiCodePagesAreUtf8AndRoundTrip) {
    // Mixes sequences of one to four bytes. The last character takes four bytes here and a
    // surrogate pair in UTF-16, so the 23 bytes match 15 units.
    const std::string utf8 = "plain \xC3\x9C\x6E\xC3\xAF \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80";
    const std::u16string utf16 = u"plain \u00DCn\u00EF \u65E5\u672C \U0001F600";
    EXPECT_EQ(GetACP(), CP_UTF8);
    for (const UINT codePage : {CP_ACP, CP_THREAD_ACP, CP_UTF8}) {
        SCOPED_TRACE(::testing::Message() << "code page " << codePage);
        EXPECT_EQ(ToWide(codePage, utf8), utf16);
        EXPECT_EQ(ToNarrow(codePage, utf16), utf8);
    }
}

TEST(CodePageTest, CountsAndBuffersFollowTheSystemRules) {
    const char* text = "h\xC3\xA9llo"; // 6 bytes, 5 characters
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0), 6) << "-1: with terminator";
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, 6, nullptr, 0), 5);
    // Five characters and the terminator fill this exactly.
    WCHAR wide[6];
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, 6), 6);
    EXPECT_EQ(std::u16string(wide), u"h\u00E9llo");
    // Cleared so that the error checked below can only come from the failing call.
    SetLastError(0);
    // Five units would hold the characters, but a count of -1 includes the terminator. The call
    // fails with 0 instead of cutting the text short.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, 5), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    // Each U+00E9 takes two bytes, so two of them and the terminator need five, one more than fits
    // here.
    char narrow[4];
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00E9\u00E9", -1, narrow, 4, nullptr, nullptr), 0)
        << "five bytes needed, four given";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    char enough[5];
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00E9\u00E9", -1, enough, 5, nullptr, nullptr), 5);
}

TEST(CodePageTest, RefusesWhatTheSystemRefuses) {
    WCHAR wide[8];
    char narrow[8];
    BOOL usedDefault = FALSE;
    // One refused call and the error it must leave. The lambdas capture nothing, which lets them
    // convert to a plain function pointer, so the buffers they need come in as arguments.
    struct Case {
        const char* what;
        int (*call)(WCHAR*, char*, BOOL*);
        LONG error;
    };
    // Each row is a valid one-character conversion with a single argument spoiled, so the error
    // can be traced to that argument.
    const Case cases[] = {
        {"another code page",
         [](WCHAR* w, char*, BOOL*) { return MultiByteToWideChar(1252, 0, "a", 1, w, 8); },
         ERROR_INVALID_PARAMETER},
        {"a count of 0",
         [](WCHAR* w, char*, BOOL*) { return MultiByteToWideChar(CP_UTF8, 0, "a", 0, w, 8); },
         ERROR_INVALID_PARAMETER},
        {"no input",
         [](WCHAR* w, char*, BOOL*) { return MultiByteToWideChar(CP_UTF8, 0, nullptr, 1, w, 8); },
         ERROR_INVALID_PARAMETER},
        {"a size without a buffer",
         [](WCHAR*, char*, BOOL*) { return MultiByteToWideChar(CP_UTF8, 0, "a", 1, nullptr, 8); },
         ERROR_INVALID_PARAMETER},
        {"MB_PRECOMPOSED with UTF-8",
         [](WCHAR* w, char*, BOOL*) { return MultiByteToWideChar(CP_UTF8, 0x1, "a", 1, w, 8); },
         ERROR_INVALID_FLAGS},
        {"a default character with UTF-8",
         [](WCHAR*, char* n, BOOL*) {
             return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, n, 8, "?", nullptr);
         },
         ERROR_INVALID_PARAMETER},
        {"a used-default flag with UTF-8",
         [](WCHAR*, char* n, BOOL* used) {
             return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, n, 8, nullptr, used);
         },
         ERROR_INVALID_PARAMETER},
        {"WC_NO_BEST_FIT_CHARS with UTF-8",
         [](WCHAR*, char* n, BOOL*) {
             return WideCharToMultiByte(CP_UTF8, 0x400, u"a", 1, n, 8, nullptr, nullptr);
         },
         ERROR_INVALID_FLAGS},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(::testing::Message() << each.what);
        // Reset for each row, or the error of the row before could satisfy the check.
        SetLastError(0);
        EXPECT_EQ(each.call(wide, narrow, &usedDefault), 0) << each.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(each.error)) << each.what;
    }
}

// Each maximal ill-formed subpart is one U+FFFD (Unicode 15.0, 3.9, table 3-8).
TEST(CodePageTest, IllFormedUtf8BecomesReplacementCharactersOrFails) {
    // `replaced` is the result without flags. With MB_ERR_INVALID_CHARS the same input must fail
    // as a whole.
    struct Case {
        std::string input;
        std::u16string replaced;
    };
    // A valid prefix counts once, a byte that cannot continue it starts anew. F0 9F 98 is a
    // correct start cut short and gives one U+FFFD, while 80 cannot follow E0, so E0 80 80 gives
    // three. The literal with FF is split because "\xFFb" would be read as one hex escape.
    const Case cases[] = {
        {"\xC3\x28", u"\uFFFD("},
        {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},           // overlong: E0 needs A0..BF next
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // an encoded surrogate
        {"\xF0\x9F\x98", u"\uFFFD"},                       // a truncated four-byte sequence
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
        {"a\xFF"
         "b\x80",
         u"a\uFFFDb\uFFFD"},
        {"\xE6\x97", u"\uFFFD"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << &each - &cases[0]);
        EXPECT_EQ(ToWide(CP_UTF8, each.input), each.replaced);
        SetLastError(0);
        // The longest result in the table is four units, so the strict call cannot fail for lack
        // of room.
        WCHAR out[8];
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, each.input.data(),
                                      static_cast<int>(each.input.size()), out, 8),
                  0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    }
}

TEST(CodePageTest, AnUnpairedSurrogateBecomesAReplacementCharacterOrFails) {
    const std::u16string unpaired = {u'a', static_cast<char16_t>(0xD800), u'b',
                                     static_cast<char16_t>(0xDC00)};
    // Each lone surrogate becomes the three bytes of U+FFFD, EF BF BD, and the letters around it
    // are kept.
    EXPECT_EQ(ToNarrow(CP_UTF8, unpaired), "a\xEF\xBF\xBD"
                                           "b\xEF\xBF\xBD");
    // Eight bytes would hold the replaced text, so only the flag can make this call fail.
    char out[16];
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, unpaired.data(),
                                  static_cast<int>(unpaired.size()), out, 16, nullptr, nullptr),
              0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

} // namespace
