/*
 * Turns a UTF-16 name into a file system path. On Windows the path takes the name as it is;
 * elsewhere the name is decoded unit by unit, surrogate pairs are joined into one code point, and
 * each code point is appended as UTF-8. Ill-formed input ends the conversion with an error and is
 * not replaced.
 */
#include "platform/wide_path.h"

#include <new>

namespace {

constexpr char32_t kHighSurrogateFirst = 0xD800;
constexpr char32_t kLowSurrogateFirst = 0xDC00;
constexpr char32_t kSurrogateEnd = 0xE000;
constexpr char32_t kFirstSupplementary = 0x10000;

bool IsHighSurrogate(char32_t unit) {
    return unit >= kHighSurrogateFirst && unit < kLowSurrogateFirst;
}

bool IsLowSurrogate(char32_t unit) {
    return unit >= kLowSurrogateFirst && unit < kSurrogateEnd;
}

// Unicode 15.0, table 3-6: one to four bytes by the code point's range.
void AppendUtf8(char32_t codePoint, std::string& out) {
    auto byte = [&out](char32_t value) { out.push_back(static_cast<char>(value)); };
    if (codePoint < 0x80) {
        byte(codePoint);
    } else if (codePoint < 0x800) {
        byte(0xC0 | (codePoint >> 6));
        byte(0x80 | (codePoint & 0x3F));
    } else if (codePoint < kFirstSupplementary) {
        // For example, 0x20AC gives 0xE2 0x82 0xAC: its top 4 bits, then 6, then 6.
        byte(0xE0 | (codePoint >> 12));
        byte(0x80 | ((codePoint >> 6) & 0x3F));
        byte(0x80 | (codePoint & 0x3F));
    } else {
        byte(0xF0 | (codePoint >> 18));
        byte(0x80 | ((codePoint >> 12) & 0x3F));
        byte(0x80 | ((codePoint >> 6) & 0x3F));
        byte(0x80 | (codePoint & 0x3F));
    }
}

} // namespace

bool Utf16ToUtf8(std::basic_string_view<WCHAR> utf16, std::string& utf8) {
    utf8.clear();
    // Only a first estimate: a single unit can need three bytes, and the string then grows.
    utf8.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) { // a surrogate pair advances i once more
        const char32_t unit = static_cast<char16_t>(utf16[i]);
        // A low surrogate met here has no high one before it, because the low half of a valid pair
        // is skipped below.
        if (IsLowSurrogate(unit))
            return false;
        if (!IsHighSurrogate(unit)) {
            AppendUtf8(unit, utf8);
            continue;
        }
        if (i + 1 == utf16.size())
            return false;
        const char32_t low = static_cast<char16_t>(utf16[i + 1]);
        if (!IsLowSurrogate(low))
            return false;
        ++i;
        // Each half carries 10 bits: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        AppendUtf8(kFirstSupplementary + ((unit - kHighSurrogateFirst) << 10) +
                       (low - kLowSurrogateFirst),
                   utf8);
    }
    return true;
}

HRESULT PathFromWide(LPCOLESTR name, std::filesystem::path& path) {
    if (!name)
        return E_POINTER;
    try {
#ifdef _WIN32
        path = std::filesystem::path(name);
#else
        std::string utf8;
        if (!Utf16ToUtf8(name, utf8))
            return E_INVALIDARG;
        path = std::filesystem::path(std::move(utf8));
#endif
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}
