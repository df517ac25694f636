/*
 * Turns the text form of the registry into a tree and back. Reading first brings the input to
 * UTF-8 without a byte-order mark, then a parser pulls one line at a time, checks the header, and
 * lets each key line choose the key that the value lines after it change. Parsing stops at the
 * first line it cannot accept, leaving its number and a reason in the caller's error. Writing
 * walks the roots in order, each key before its sub-keys, using a short form only when reading it
 * gives the same bytes back, and hex otherwise.
 */
#include "platform/registry/registry_text.h"

#include "platform/registry/registry.h"
#include "platform/win32/utf_convert.h"

#include <cstdio>
#include <utility>

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kDwordPrefix = "dword:";
// Matched without the colon, because a type in parentheses may stand in between, as in hex(2):.
constexpr std::string_view kHexPrefix = "hex";
// Eight hex digits are 32 bits, the whole of a DWORD, so the shifts in ParseHex cannot push a
// digit out.
constexpr std::size_t kMaxDwordDigits = 8;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

std::string_view TrimRight(std::string_view text) {
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// 1 to `maxDigits` hex digits, the whole of `text`.
bool ParseHex(std::string_view text, std::size_t maxDigits, DWORD& value) {
    if (text.empty() || text.size() > maxDigits) {
        return false;
    }
    // Built up in place, so a bad digit leaves a partial number behind and callers must look at
    // the result first.
    value = 0;
    for (const char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) {
            return false;
        }
        // Each digit moves the earlier ones up four bits: for "1f", 1 becomes 16, and 16 | 15
        // gives 31.
        value = (value << 4) | static_cast<DWORD>(digit);
    }
    return true;
}

// The text of a REG_SZ that has the quoted form: well-formed, exactly one terminator at
// the end, no line break.
bool QuotableString(const std::vector<BYTE>& data, std::u16string& text) {
    // The shortest data with a quoted form is the bare terminator, two zero bytes, which gives an
    // empty text.
    if (data.size() < 2 || data.size() % 2 != 0) {
        return false;
    }
    text.clear();
    // Stops before the last pair, which is left for the terminator check. The bytes 41 00 00 00
    // give one unit, "A", and pass; 41 00 alone gives no unit and fails below.
    for (std::size_t i = 0; i + 2 < data.size(); i += 2) {
        const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        // The reader works line by line, so a raw line break between the quotes would cut the
        // value in two. A null here is an extra terminator or has text after it.
        if (unit == 0 || unit == u'\r' || unit == u'\n') {
            return false;
        }
        text.push_back(unit);
    }
    return data[data.size() - 2] == 0 && data[data.size() - 1] == 0 && IsWellFormedUtf16(text);
}

bool DecodeUtf16Le(std::string_view bytes, std::string& utf8) {
    if (bytes.size() % 2 != 0) {
        return false;
    }
    std::u16string wide;
    wide.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        // The casts keep bytes from 0x80 up positive where char is signed; sign extension would
        // otherwise fill the high byte with ones.
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return WideToUtf8(wide, utf8, UtfErrors::Fail);
}

// Hands out views into the caller's text, which must outlive the reader and the lines taken from
// it.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text(text) {}

    // The next line without its line break; false after the last.
    bool Next(std::string_view& line) {
        if (pos >= text.size()) {
            return false;
        }
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Lands beyond the end when the last line has no line break, hence the >= above: "a\nb"
        // gives "a", then "b" with pos 4 in a text of 3.
        pos = end + 1;
        ++number;
        return true;
    }
    // Number of the line last handed out, counted from 1, and 0 before the first. Asking for a
    // line past the end does not change it.
    std::size_t Number() const { return number; }

private:
    std::string_view text;
    std::size_t pos = 0;
    std::size_t number = 0;
};

// Good for a single Run, since the reading position and the current section are not reset. `tree`
// and `error` belong to the caller and must outlive the parser.
class Parser {
public:
    Parser(std::string_view text, RegistryTree& tree, RegistryParseError& error)
        : lines(text), tree(tree), error(error) {}

    bool Run() {
        std::string_view line;
        if (!SkipToHeader()) {
            return false;
        }
        while (lines.Next(line)) { // each pass consumes at least one line
            // ParseSection wants ']' as the very last character and ParseValue compares the rest
            // of the line with "-", so trailing blanks must go first. Dropping leading ones lets
            // indented lines through.
            line = TrimRight(TrimLeft(line));
            if (line.empty() || line.front() == ';') {
                continue;
            }
            const bool parsed = line.front() == '[' ? ParseSection(line) : ParseValue(line);
            if (!parsed) {
                return false;
            }
        }
        return true;
    }

private:
    // None lasts until the first key line; after that, the latest key line decides whether values
    // are stored (Key) or only checked (Deleted).
    enum class Section { None, Key, Deleted };

    // Returns false so that a failed check can return it directly. The line noted is the last one
    // read, which for a continued hex list may lie below the line that names the value.
    bool Fail(std::string reason) {
        error.line = lines.Number();
        error.reason = std::move(reason);
        return false;
    }

    bool SkipToHeader() {
        std::string_view line;
        while (lines.Next(line)) {
            line = TrimRight(line);
            if (line.empty()) {
                continue;
            }
            // Only the right side was trimmed and comments are not skipped here, so an indented
            // header, or a ';' line before it, is refused.
            if (line != kHeader) {
                return Fail("expected \"" + std::string(kHeader) + "\"");
            }
            return true;
        }
        return true; // nothing but blank lines: empty
    }

    bool ParseSection(std::string_view line) {
        // Taking the last ']' lets a key name hold brackets itself: [HKEY_USERS\a]b] names the key
        // "a]b".
        const std::size_t close = line.rfind(']');
        if (close == std::string_view::npos || close + 1 != line.size()) {
            return Fail("a key line must end with ']'");
        }
        std::string_view inner = line.substr(1, close - 1);
        const bool deletion = !inner.empty() && inner.front() == '-';
        if (deletion) {
            inner.remove_prefix(1);
        }
        RegistryRoot root{};
        RegistryPath path;
        if (!ParsePath(inner, root, path)) {
            return false;
        }
        if (deletion) {
            // This may free the key that `current` points to. Setting the section to Deleted keeps
            // ParseValue away from that pointer until another key line replaces it.
            DeleteKey(root, path);
            section = Section::Deleted;
            return true;
        }
        // Missing keys on the way down are created. A key named twice is found again, so its later
        // section adds to the earlier values or overrides them.
        current = &tree.Root(root);
        for (const std::u16string& component : path) {
            bool created = false;
            current = &current->AddSubKey(component, created);
        }
        section = Section::Key;
        return true;
    }

    void DeleteKey(RegistryRoot root, RegistryPath path) {
        // A root has no parent to be removed from and must stay in the tree, so it is emptied
        // instead.
        if (path.empty()) {
            tree.Root(root).ClearSubKeys();
            tree.Root(root).ClearValues();
            return;
        }
        const std::u16string last = std::move(path.back());
        path.pop_back();
        // An absent parent or key leaves nothing to delete and is not an error.
        if (RegistryKey* parent = tree.Find(root, path)) {
            parent->RemoveSubKey(last);
        }
    }

    bool ParsePath(std::string_view text, RegistryRoot& root, RegistryPath& path) {
        const std::size_t rootEnd = text.find('\\');
        std::u16string rootName;
        Utf8ToWide(text.substr(0, rootEnd), rootName, UtfErrors::Replace);
        bool known = false;
        // The test of `known` ends the loop with `root` still at the match. ASCII case is ignored,
        // so hkey_users is accepted too.
        for (std::size_t i = 0; i < kRegistryRootCount && !known; ++i) {
            root = static_cast<RegistryRoot>(i);
            known = RegistryNamesEqual(rootName, RegistryRootName(root));
        }
        if (!known) {
            return Fail("unknown root key");
        }
        // A root name alone leaves `path` empty, which stands for the root key itself.
        if (rootEnd == std::string_view::npos) {
            return true;
        }
        text.remove_prefix(rootEnd + 1);
        while (true) { // each pass consumes one component and its separator
            const std::size_t end = text.find('\\');
            std::u16string component;
            if (!Utf8ToWide(text.substr(0, end), component, UtfErrors::Fail)) {
                return Fail("a key name is not valid UTF-8");
            }
            if (!IsStorableKeyName(component)) {
                return Fail("empty or malformed key name");
            }
            // Checked before the push, so 512 components pass and one more fails. AppendKey and
            // SameContent recurse once per level and rely on this bound.
            if (path.size() == kMaxKeyDepth) {
                return Fail("keys nested too deeply");
            }
            path.push_back(std::move(component));
            if (end == std::string_view::npos) {
                return true;
            }
            text.remove_prefix(end + 1);
        }
    }

    // A quoted string at the start of `text`, with \\ and \" escapes; `text` is left
    // after the closing quote.
    bool ParseQuoted(std::string_view& text, std::u16string& out) {
        std::string utf8;
        std::size_t i = 1; // past the opening quote
        // Scanning bytes is enough, because those of a multi-byte UTF-8 character are 0x80 or
        // above and cannot look like a quote or a backslash. Decoding waits until the escapes are
        // gone.
        for (; i < text.size() && text[i] != '"'; ++i) {
            if (text[i] == '\\') {
                if (i + 1 == text.size() || (text[i + 1] != '\\' && text[i + 1] != '"')) {
                    return Fail("unknown escape in a quoted string");
                }
                // Steps onto the escaped character, so that it is copied below and an escaped
                // quote is not taken for the closing one.
                ++i;
            }
            utf8.push_back(text[i]);
        }
        if (i == text.size()) {
            return Fail("unterminated quoted string");
        }
        if (!Utf8ToWide(utf8, out, UtfErrors::Fail)) {
            return Fail("a quoted string is not valid UTF-8");
        }
        text.remove_prefix(i + 1);
        return true;
    }

    bool ParseValue(std::string_view line) {
        if (section == Section::None) {
            return Fail("a value before the first key");
        }
        std::u16string name;
        // The default value is the one with the empty name, so '@' leaves `name` empty; a quoted
        // empty name reaches the same value.
        if (line.front() == '@') {
            line.remove_prefix(1);
        } else if (line.front() == '"') {
            if (!ParseQuoted(line, name)) {
                return false;
            }
            if (!IsStorableValueName(name)) {
                return Fail("malformed value name");
            }
        } else {
            return Fail("expected a key, a value or a comment");
        }
        line = TrimLeft(line);
        if (line.empty() || line.front() != '=') {
            return Fail("expected '=' after the value name");
        }
        line = TrimLeft(line.substr(1));
        // Only a bare dash deletes. A quoted one still has its quotes here and is stored as text.
        if (line == "-") {
            if (section == Section::Key) {
                current->RemoveValue(name);
            }
            return true;
        }
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
        if (!ParseData(line, type, data)) {
            return false;
        }
        // Under a deleted key the data has been parsed, so its mistakes are still reported, and is
        // then dropped.
        if (section == Section::Key) {
            current->SetValue(name, type, std::move(data));
        }
        return true;
    }

    bool ParseData(std::string_view text, DWORD& type, std::vector<BYTE>& data) {
        if (!text.empty() && text.front() == '"') {
            std::u16string value;
            if (!ParseQuoted(text, value)) {
                return false;
            }
            // ParseQuoted has moved `text` past the closing quote. Only blanks may follow, so a
            // comment behind a value is refused.
            if (!TrimLeft(text).empty()) {
                return Fail("unexpected text after a quoted string");
            }
            type = REG_SZ;
            data = StringValueData(value);
            return true;
        }
        if (text.substr(0, kDwordPrefix.size()) == kDwordPrefix) {
            DWORD value = 0;
            if (!ParseHex(text.substr(kDwordPrefix.size()), kMaxDwordDigits, value)) {
                return Fail("expected dword:xxxxxxxx");
            }
            type = REG_DWORD;
            // Stored low byte first: dword:00000102 becomes 02 01 00 00. Fewer digits are
            // accepted, so dword:5 becomes 05 00 00 00.
            data = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                    static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
            return true;
        }
        if (text.substr(0, kHexPrefix.size()) == kHexPrefix) {
            return ParseHexData(text.substr(kHexPrefix.size()), type, data);
        }
        return Fail("expected a quoted string, dword: or hex:");
    }

    // After "hex": ":" or "(t):", then a comma-separated byte list that a trailing
    // backslash continues on the next line.
    bool ParseHexData(std::string_view text, DWORD& type, std::vector<BYTE>& data) {
        type = REG_BINARY;
        if (!text.empty() && text.front() == '(') {
            const std::size_t close = text.find(')');
            // For "(2):" the text between the parentheses gives type 2. Empty parentheses fail,
            // since ParseHex wants at least one digit.
            if (close == std::string_view::npos || !ParseHex(text.substr(1, close - 1), 8, type)) {
                return Fail("expected hex(type):");
            }
            text.remove_prefix(close + 1);
        }
        if (text.empty() || text.front() != ':') {
            return Fail("expected ':' after hex");
        }
        std::string list(TrimRight(text.substr(1)));
        // "01,\" followed by "02,03" is joined to "01,02,03". These lines come straight from the
        // reader and bypass Run, so a comment or blank line among them is not skipped.
        while (!list.empty() && list.back() == '\\') { // each pass consumes one line
            list.pop_back();
            std::string_view next;
            if (!lines.Next(next)) {
                return Fail("a continued hex list ends the file");
            }
            list += TrimRight(TrimLeft(next));
        }
        return ParseByteList(list, data);
    }

    bool ParseByteList(std::string_view list, std::vector<BYTE>& data) {
        data.clear();
        // No bytes at all is a valid value of length zero, but an empty item is not: "01," fails
        // on what follows the comma.
        if (TrimLeft(list).empty()) {
            return true;
        }
        while (true) { // each pass consumes one byte and its comma
            const std::size_t comma = list.find(',');
            DWORD byte = 0;
            if (!ParseHex(TrimRight(TrimLeft(list.substr(0, comma))), 2, byte)) {
                return Fail("expected a hex byte");
            }
            data.push_back(static_cast<BYTE>(byte));
            if (comma == std::string_view::npos) {
                return true;
            }
            list.remove_prefix(comma + 1);
        }
    }

    LineReader lines;
    RegistryTree& tree;
    RegistryParseError& error;
    Section section = Section::None;
    // Points into `tree`. Adding further keys leaves it valid, because each key is a separate
    // allocation owned through a pointer.
    RegistryKey* current = nullptr;
};

void AppendQuoted(std::u16string_view text, std::string& out) {
    std::string utf8;
    WideToUtf8(text, utf8, UtfErrors::Replace);
    out.push_back('"');
    for (const char c : utf8) {
        // Escapes just the two characters that ParseQuoted unescapes: a\b is written as "a\\b".
        if (c == '\\' || c == '"') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    out.push_back('"');
}

void AppendHexByte(BYTE byte, std::string& out) {
    constexpr char kDigits[] = "0123456789abcdef";
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0xF]);
}

void AppendValue(const RegistryValue& value, std::string& out) {
    if (value.name.empty()) {
        out.push_back('@');
    } else {
        AppendQuoted(value.name, out);
    }
    out.push_back('=');
    std::u16string text;
    if (value.type == REG_SZ && QuotableString(value.data, text)) {
        AppendQuoted(text, out);
    } else if (value.type == REG_DWORD && value.data.size() == 4) {
        out += kDwordPrefix;
        // Highest byte first, the reverse of the stored order: 02 01 00 00 is written as 00000102.
        // Data of another length goes to hex, as eight digits could not show its size.
        for (std::size_t i = 4; i-- > 0;) {
            AppendHexByte(value.data[i], out);
        }
    } else {
        out += kHexPrefix;
        if (value.type != REG_BINARY) {
            char type[16];
            // Needs at most eight digits, two parentheses and the null, 11 of the 16 bytes.
            std::snprintf(type, sizeof type, "(%x)", static_cast<unsigned>(value.type));
            out += type;
        }
        out.push_back(':');
        for (std::size_t i = 0; i < value.data.size(); ++i) {
            if (i > 0) {
                out.push_back(',');
            }
            AppendHexByte(value.data[i], out);
        }
    }
    out.push_back('\n');
}

// Depth is bounded by kMaxKeyDepth. `path` is the key's full path and is restored. False
// once `out` has grown past `limit`.
bool AppendKey(const RegistryKey& key, bool isRoot, std::string& path, std::size_t limit,
               std::string& out) {
    // A new tree already has its roots, so leaving out one without values loses nothing; its
    // sub-keys carry the full path in their own sections.
    if (!isRoot || !key.Values().empty()) {
        out += '[' + path + "]\n";
        for (const auto& [name, value] : key.Values()) {
            AppendValue(value, out);
        }
        out.push_back('\n');
    }
    // Tested after a key's own section, so `out` may overshoot by that one section before the walk
    // stops.
    if (out.size() > limit) {
        return false;
    }
    for (const auto& [name, subKey] : key.SubKeys()) {
        const std::size_t mark = path.size();
        std::string utf8;
        WideToUtf8(subKey->Name(), utf8, UtfErrors::Replace);
        path += '\\' + utf8;
        const bool fits = AppendKey(*subKey, false, path, limit, out);
        // Cut back before `fits` is looked at, so the caller's path is restored on failure too.
        path.resize(mark);
        if (!fits) {
            return false;
        }
    }
    return true;
}

} // namespace

bool ParseRegistryText(std::string_view text, RegistryTree& tree, RegistryParseError& error) {
    std::string decoded;
    // The mark has to go before parsing, or the first line would not equal the header.
    if (text.substr(0, kUtf16LeBom.size()) == kUtf16LeBom) {
        if (!DecodeUtf16Le(text.substr(kUtf16LeBom.size()), decoded)) {
            error = {0, "not valid UTF-16"};
            return false;
        }
        // `text` now views the local `decoded`, which lives until Run has returned; the tree keeps
        // its own copies of names and data.
        text = decoded;
    } else if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        text.remove_prefix(kUtf8Bom.size());
    }
    return Parser(text, tree, error).Run();
}

std::string FormatRegistryText(const RegistryTree& tree) {
    std::string out;
    // Without a limit the text always fits.
    static_cast<void>(FormatRegistryText(tree, std::string::npos, out));
    return out;
}

bool FormatRegistryText(const RegistryTree& tree, std::size_t limit, std::string& out) {
    out = kHeader;
    out += "\n\n";
    // The cast relies on the enumerators running from 0 to kRegistryRootCount - 1; their order is
    // the order of the roots in the file.
    for (std::size_t i = 0; i < kRegistryRootCount; ++i) {
        const auto root = static_cast<RegistryRoot>(i);
        std::string path;
        WideToUtf8(RegistryRootName(root), path, UtfErrors::Replace);
        if (!AppendKey(tree.Root(root), true, path, limit, out)) {
            return false;
        }
    }
    return out.size() <= limit;
}
