/*
 * Converts text through std::u16string, the type the UTF converters work on, and builds the path,
 * GUID and error helpers on those conversions.
 */
#include "tools/cli/wide_text.h"

#include "platform/win32/utf_convert.h"

#include <cstdio>

WideString ToWide(std::string_view utf8) {
    std::u16string wide;
    Utf8ToWide(utf8, wide, UtfErrors::Replace);
    // Copied unit by unit, as WCHAR need not be the same type as char16_t.
    return WideString(wide.begin(), wide.end());
}

std::string ToUtf8(std::basic_string_view<WCHAR> wide) {
    const std::u16string units(wide.begin(), wide.end());
    std::string utf8;
    WideToUtf8(units, utf8, UtfErrors::Replace);
    return utf8;
}

std::string ToUtf8(const WCHAR* wide) {
    return wide ? ToUtf8(std::basic_string_view<WCHAR>(wide)) : std::string();
}

std::string Utf8Path(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    // The char8_t string marks the bytes as UTF-8; from plain char, Windows would read them in the
    // ANSI code page.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

WideString WidePath(const std::filesystem::path& path) {
    return ToWide(Utf8Path(path));
}

std::string GuidToText(REFGUID guid) {
    return ToUtf8(GuidText(guid));
}

std::string HresultText(HRESULT hr) {
    char text[16];
    // A failing HRESULT is negative; as unsigned it prints its bit pattern, such as 0x80004005,
    // ten characters that fit the buffer.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

std::string WithError(std::string_view what, HRESULT hr) {
    return std::string(what) + " (error " + HresultText(hr) + ")";
}
