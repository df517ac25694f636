/*
 * Answers INI queries in one pipeline: a loader yields a parsed file or none, Answer picks a
 * string or a list of names from it, and Deliver converts and copies that into the caller's
 * buffer. Parsing and lookup work in UTF-8, so the W forms convert their arguments on the way in
 * and the answer on the way out. Integer reads are string reads into a small buffer followed by
 * number parsing. Nothing is cached between calls: each one loads and parses its source again.
 */
#include "platform/win32/ini.h"
#include "platform/win32/ini_text.h"

#include "platform/win32/file_text.h"
#include "platform/win32/utf_convert.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// 64 * 2^20 = 67108864 bytes, inclusive. File and in-memory reads share this bound so that they
// agree on what counts as missing.
constexpr std::uintmax_t kMaxIniFileSize = 64u << 20;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
// The system reads an integer through a 30-character buffer.
constexpr DWORD kIntegerBufferSize = 30;

// The name may be empty, as for the line "=v"; CopyList leaves such names out.
struct IniEntry {
    std::string name;
    // "key=" holds an empty string here, which is a value and overrides the default, unlike none.
    std::optional<std::string> value; // none for a line without '='
};

// Sections and entries keep file order, and repeated names stay separate elements; the first-match
// rule of the lookups depends on that.
struct IniSection {
    std::string name;
    std::vector<IniEntry> entries;
};

using IniFile = std::vector<IniSection>;

// '\r' is included so that CRLF files lose it with the other blanks; '\n' never gets here from a
// file, because ParseIni splits at it.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Independent of the locale. Bytes outside a-z pass unchanged, so multi-byte UTF-8 characters
// match only byte for byte.
char FoldAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    // The size test has to come first, since std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return FoldAscii(x) == FoldAscii(y);
           });
}

// The file's text as UTF-8.
std::string DecodeText(std::string text) {
    // A text shorter than the mark compares unequal, so short and empty files need no test of
    // their own.
    if (text.compare(0, kUtf16LeBom.size(), kUtf16LeBom) == 0) {
        std::u16string wide;
        // Starts after the mark and takes whole pairs; an odd byte at the end is dropped.
        for (std::size_t i = kUtf16LeBom.size(); i + 1 < text.size(); i += 2) {
            // Low byte first: 41 00 gives 0x0041. Without the unsigned casts a byte from 0x80 up
            // could sign-extend and spoil the other half.
            wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(text[i]) |
                                                 (static_cast<unsigned char>(text[i + 1]) << 8)));
        }
        std::string utf8;
        WideToUtf8(wide, utf8, UtfErrors::Replace);
        return utf8;
    }
    if (text.compare(0, kUtf8Bom.size(), kUtf8Bom) == 0) {
        text.erase(0, kUtf8Bom.size());
    }
    return text;
}

// A single pass in which entries go to the section opened last. The result owns copies of its
// strings, so the text need not outlive the call.
IniFile ParseIni(std::string_view text) {
    IniFile file;
    while (!text.empty()) { // each pass consumes one line
        const std::size_t end = text.find('\n');
        // On a last line without '\n', `end` is npos and substr takes all that remains.
        const std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            // The last ']' closes the name, so "[a]b]" names the section "a]b", and text after it
            // is ignored. A header without ']' is skipped whole, and the lines below it still join
            // the previous section.
            const std::size_t close = line.rfind(']');
            if (close != std::string_view::npos) {
                file.push_back({std::string(Trim(line.substr(1, close - 1))), {}});
            }
            continue;
        }
        if (file.empty()) {
            continue; // lines before the first section belong to none
        }
        // Only the first '=' separates: "a=b=c" is key "a" with value "b=c".
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            file.back().entries.push_back({std::string(line), std::nullopt});
        } else {
            file.back().entries.push_back({std::string(Trim(line.substr(0, equals))),
                                           std::string(Trim(line.substr(equals + 1)))});
        }
    }
    return file;
}

// Null when the file is missing or cannot be read.
std::optional<IniFile> LoadIni(const std::filesystem::path& path) {
    FileText file;
    // Every status but Read ends the same way, so a directory, an oversized file or a read error
    // gives the default just as a missing file does.
    if (ReadFileText(path, kMaxIniFileSize, file) != FileTextStatus::Read) {
        return std::nullopt;
    }
    return ParseIni(DecodeText(std::move(file.text)));
}

// The result points into `file` and is valid only while that lives unchanged. Stored names are
// already trimmed, so the wanted name must be trimmed as well to match.
const IniSection* FindSection(const IniFile& file, std::string_view name) {
    name = Trim(name);
    for (const IniSection& section : file) {
        if (SameName(section.name, name)) {
            return &section;
        }
    }
    return nullptr;
}

// The first match decides even when it has no value: with the lines "k" and then "k=1", a read of
// k gives the default.
const IniEntry* FindEntry(const IniSection& section, std::string_view name) {
    name = Trim(name);
    for (const IniEntry& entry : section.entries) {
        if (SameName(entry.name, name)) {
            return &entry;
        }
    }
    return nullptr;
}

// A lone quote or an unmatched pair stays as it is, and only the outer pair goes: ""a"" becomes
// "a" with its inner quotes kept. The size test stops a single quote from serving as both ends.
std::string_view WithoutQuotes(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Narrower than Trim: tabs and leading blanks of a default are kept.
std::string_view WithoutTrailingSpaces(std::string_view text) {
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// What a read answers: one string, or a list of names.
struct ProfileAnswer {
    // Selects the member that counts: `names` when true, `text` when false, even if `names` has
    // been filled.
    bool isList = false;
    std::string text;
    std::vector<std::string> names;
};

// Starts with the default as the answer and replaces it only on a find, so the paths that find
// nothing simply return.
ProfileAnswer Answer(const std::optional<IniFile>& file, const char* section, const char* key,
                     std::string_view defaultValue) {
    ProfileAnswer answer;
    answer.text = WithoutTrailingSpaces(defaultValue);
    if (!file) {
        return answer;
    }
    // Tested before the key, so a null section lists the sections whatever the key is.
    if (section == nullptr) {
        answer.isList = true;
        for (const IniSection& each : *file) {
            answer.names.push_back(each.name);
        }
        return answer;
    }
    const IniSection* found = FindSection(*file, section);
    if (key == nullptr) {
        if (found != nullptr) {
            for (const IniEntry& entry : found->entries) {
                answer.names.push_back(entry.name);
            }
        }
        // A missing section, or one with no named key, leaves isList false, and the caller gets
        // the default as a plain string instead of an empty list.
        answer.isList = std::any_of(answer.names.begin(), answer.names.end(),
                                    [](const std::string& name) { return !name.empty(); });
        return answer;
    }
    const IniEntry* entry = found ? FindEntry(*found, key) : nullptr;
    if (entry != nullptr && entry->value) {
        // Quotes are removed from values of the file only; a quoted default comes back with its
        // quotes.
        answer.text = WithoutQuotes(*entry->value);
    }
    return answer;
}

// The zero-size test also keeps size - 1 from wrapping. With size 3, "abc" is stored as "ab" plus
// the terminator and gives 2.
template <typename Char>
DWORD CopyString(std::basic_string_view<Char> text, Char* buffer, DWORD size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    const std::size_t count = std::min<std::size_t>(text.size(), size - 1);
    std::copy_n(text.data(), count, buffer);
    buffer[count] = 0;
    return static_cast<DWORD>(count);
}

// Each non-empty name terminated, one more null after the last; a list that does not fit
// ends in a shortened name and two nulls, and gives size - 2.
template <typename Char>
DWORD CopyList(const std::vector<std::basic_string<Char>>& names, Char* buffer, DWORD size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    // With one place there is no room for a list's two nulls, and size - 2 would wrap.
    if (size == 1) {
        buffer[0] = 0;
        return 0;
    }
    std::size_t pos = 0;
    std::size_t room = size - 1; // keeps one place for the final null
    for (const auto& name : names) {
        if (name.empty()) {
            continue;
        }
        const std::size_t length = name.size() + 1;
        // For "ab" and "cd" with size 6, room falls from 5 to 2 after "ab"; then "c" and its null
        // fill places 3 and 4, the final null goes to 5, and the result is 4. With room 0 the
        // previous name ended exactly before the last place, so only the final null is added.
        if (length > room) {
            if (room > 0) {
                std::copy_n(name.data(), room - 1, buffer + pos);
                pos += room - 1;
                buffer[pos++] = 0;
            }
            buffer[pos] = 0;
            return size - 2;
        }
        std::copy_n(name.data(), name.size(), buffer + pos);
        pos += name.size();
        buffer[pos++] = 0;
        room -= length;
    }
    // The count includes the null of each name but not this last one: "ab" and "cd" with size 7
    // give 6. An empty list writes one null and gives 0.
    buffer[pos] = 0;
    return static_cast<DWORD>(pos);
}

// Converts before copying, so that sizes and truncation count the caller's character type, not
// UTF-8 bytes in both cases.
template <typename Char, typename Convert>
DWORD Deliver(const ProfileAnswer& answer, Char* buffer, DWORD size, Convert convert) {
    if (!answer.isList) {
        return CopyString<Char>(convert(answer.text), buffer, size);
    }
    std::vector<std::basic_string<Char>> names;
    names.reserve(answer.names.size());
    for (const std::string& name : answer.names) {
        names.push_back(convert(name));
    }
    return CopyList(names, buffer, size);
}

// Null and an empty string both come out empty, so a caller for which null has a meaning must test
// the original pointer.
std::string Narrow(LPCWSTR text) {
    std::string utf8;
    if (text != nullptr) {
        WideToUtf8(text, utf8, UtfErrors::Replace);
    }
    return utf8;
}

std::u16string Widen(std::string_view text) {
    std::u16string wide;
    Utf8ToWide(text, wide, UtfErrors::Replace);
    return wide;
}

// RtlUnicodeStringToInteger with base 0, as the system's integer read applies it.
UINT ParseProfileInteger(std::string_view text) {
    std::size_t i = 0;
    // The cast keeps bytes from 0x80 up from being negative, which would make them pass as blanks.
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i++] == '-';
    }
    std::uint32_t base = 10;
    // Needs a character after the '0', so "0" alone stays decimal. The prefix is case-sensitive:
    // "0x1F" gives 31, but "0X1F" stops at the 'X' and gives 0.
    if (i + 1 < text.size() && text[i] == '0') {
        const char prefix = text[i + 1];
        base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : prefix == 'b' ? 2 : 10;
        if (base != 10) {
            i += 2;
        }
    }
    std::uint32_t total = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // 36 is above every digit value, so any other character fails the base test below and ends
        // the number.
        std::uint32_t digit = 36;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'A' && c <= 'Z') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'z') {
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        }
        if (digit >= base) {
            break;
        }
        total = total * base + digit; // wraps modulo 2^32, as the system's does
    }
    // Unsigned subtraction gives the two's complement: "-0x10" becomes 0xFFFFFFF0.
    return negative ? 0u - total : total;
}

// Keeps the two exceptions that oversized or failed allocations raise from leaving the API; others
// pass through. `onFailure` must have the type that the body returns.
template <typename Body>
auto Guarded(Body body, decltype(body()) onFailure) -> decltype(body()) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return onFailure;
    } catch (const std::length_error&) {
        return onFailure;
    }
}

// The reads over whatever `load` gives: the parsed file, or none for a missing one.
template <typename Load>
DWORD ReadStringA(Load load, LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                  DWORD size) {
    return Guarded(
        [&] {
            // Loading inside the guard means that running out of memory while reading or parsing
            // also gives 0.
            const std::optional<IniFile> file = load();
            const ProfileAnswer answer =
                Answer(file, section, key, defaultValue ? defaultValue : "");
            return Deliver(answer, buffer, size, [](const std::string& s) { return s; });
        },
        DWORD{0});
}

template <typename Load>
DWORD ReadStringW(Load load, LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                  DWORD size) {
    return Guarded(
        [&] {
            const std::optional<IniFile> file = load();
            const std::string sectionName = Narrow(section);
            const std::string keyName = Narrow(key);
            const ProfileAnswer answer =
                Answer(file, section ? sectionName.c_str() : nullptr,
                       key ? keyName.c_str() : nullptr, Narrow(defaultValue));
            return Deliver(answer, buffer, size, [](const std::string& s) { return Widen(s); });
        },
        DWORD{0});
}

// The empty default makes a count of 0 mean "absent or empty", and only then is `defaultValue`
// used. A value "0" has count 1 and gives 0, and text that is no number gives 0 too, not the
// default.
template <typename Load>
UINT ReadIntA(Load load, LPCSTR section, LPCSTR key, INT defaultValue) {
    char text[kIntegerBufferSize];
    if (ReadStringA(load, section, key, "", text, kIntegerBufferSize) == 0) {
        return static_cast<UINT>(defaultValue);
    }
    return ParseProfileInteger(text);
}

// The limit here is 29 UTF-16 units, applied before the text goes back to UTF-8 for parsing.
template <typename Load>
UINT ReadIntW(Load load, LPCWSTR section, LPCWSTR key, INT defaultValue) {
    WCHAR text[kIntegerBufferSize];
    if (ReadStringW(load, section, key, u"", text, kIntegerBufferSize) == 0) {
        return static_cast<UINT>(defaultValue);
    }
    return ParseProfileInteger(Narrow(text));
}

// The loader holds only the pointer, so it has to run while the caller's string lives; the reads
// call it before they return. A null name acts as a missing file.
auto FromFile(LPCSTR fileName) {
    return [fileName] { return fileName ? LoadIni(fileName) : std::nullopt; };
}

auto FromFile(LPCWSTR fileName) {
    return [fileName] { return fileName ? LoadIni(Narrow(fileName)) : std::nullopt; };
}

// As LoadIni gives it for a file of these bytes: one too large to read counts as missing.
auto FromText(std::string_view fileBytes) {
    // Captures a view, not the bytes. Each run copies them, because DecodeText edits or replaces
    // its own string.
    return [fileBytes]() -> std::optional<IniFile> {
        if (fileBytes.size() > kMaxIniFileSize) {
            return std::nullopt;
        }
        return ParseIni(DecodeText(std::string(fileBytes)));
    };
}

} // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName) {
    return ReadStringA(FromFile(fileName), section, key, defaultValue, buffer, size);
}

// Both the file name and the lookup names are converted to UTF-8 before use.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                               DWORD size, LPCWSTR fileName) {
    return ReadStringW(FromFile(fileName), section, key, defaultValue, buffer, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    return ReadIntA(FromFile(fileName), section, key, defaultValue);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
    return ReadIntW(FromFile(fileName), section, key, defaultValue);
}

DWORD GetProfileStringFromTextA(std::string_view fileBytes, LPCSTR section, LPCSTR key,
                                LPCSTR defaultValue, LPSTR buffer, DWORD size) {
    return ReadStringA(FromText(fileBytes), section, key, defaultValue, buffer, size);
}

DWORD GetProfileStringFromTextW(std::string_view fileBytes, LPCWSTR section, LPCWSTR key,
                                LPCWSTR defaultValue, LPWSTR buffer, DWORD size) {
    return ReadStringW(FromText(fileBytes), section, key, defaultValue, buffer, size);
}

// The view need only stay valid during the call, as the answer is a plain number.
UINT GetProfileIntFromTextA(std::string_view fileBytes, LPCSTR section, LPCSTR key,
                            INT defaultValue) {
    return ReadIntA(FromText(fileBytes), section, key, defaultValue);
}

UINT GetProfileIntFromTextW(std::string_view fileBytes, LPCWSTR section, LPCWSTR key,
                            INT defaultValue) {
    return ReadIntW(FromText(fileBytes), section, key, defaultValue);
}
