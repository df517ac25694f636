// The small JSON reader for checking what flvsplit writes.
#include "tests/tools/support/json_value.h"

#include <cctype>
#include <cstdlib>

namespace {

// Parses a text by recursive descent into a tree of JsonValue. One cursor moves forward through
// the text, and the first character of each value picks the method that reads it. A failure at any
// level comes back as an empty optional and is passed up unchanged, so a partial tree never leaves
// the parser. Arrays and objects call back into the value reader with a depth one higher, which
// bounds the recursion.
constexpr int kMaxDepth = 256;

class Parser {
public:
    explicit Parser(std::string_view text) : text(text) {}

    // The cursor has to reach the end after one value and its trailing space, so "1 2" is refused
    // although "1" parses.
    std::optional<JsonValue> Document() {
        std::optional<JsonValue> value = Value(0);
        SkipSpace();
        if (!value || at != text.size()) {
            return std::nullopt;
        }
        return value;
    }

private:
    // Only the four JSON white space characters count; isspace would also let through vertical tab
    // and form feed.
    void SkipSpace() {
        while (at < text.size() &&
               (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t')) {
            ++at;
        }
    }

    bool Literal(std::string_view word) {
        // substr shortens itself near the end of the text, so a cut-off word such as "tru"
        // compares unequal without reading past the end.
        if (text.substr(at, word.size()) != word) {
            return false;
        }
        at += word.size();
        return true;
    }

    std::optional<JsonValue> Value(int depth) {
        SkipSpace();
        // The end check must come before text[at] is read below. The outermost value has depth 0,
        // so 257 nested arrays still parse and a 258th is refused.
        if (at >= text.size() || depth > kMaxDepth) {
            return std::nullopt;
        }
        const char c = text[at];
        if (c == '{') {
            return ObjectValue(depth);
        }
        if (c == '[') {
            return ArrayValue(depth);
        }
        if (c == '"') {
            std::optional<std::string> s = String();
            return s ? std::optional<JsonValue>(JsonValue{*s}) : std::nullopt;
        }
        if (Literal("true")) {
            return JsonValue{true};
        }
        if (Literal("false")) {
            return JsonValue{false};
        }
        if (Literal("null")) {
            return JsonValue{nullptr};
        }
        // Whatever starts no other value lands here, so a stray character such as "x" or "]" fails
        // for want of digits.
        return Number();
    }

    std::optional<JsonValue> Number() {
        const std::size_t start = at;
        if (at < text.size() && text[at] == '-') {
            ++at;
        }
        const std::size_t digits = at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            ++at;
        }
        // Counts digits after the sign: "-" has none and "01" has a leading zero before another
        // digit, so both fail, while "0" and "-0.5" pass.
        if (at == digits || (text[digits] == '0' && at - digits > 1)) {
            return std::nullopt;
        }
        if (at < text.size() && text[at] == '.') {
            // Steps over the point first, so that "1." is seen to have no fraction digits and is
            // refused.
            const std::size_t fraction = ++at;
            while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
                ++at;
            }
            if (at == fraction) {
                return std::nullopt;
            }
        }
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
            ++at;
            if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
                ++at;
            }
            const std::size_t exponent = at;
            while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
                ++at;
            }
            if (at == exponent) {
                return std::nullopt;
            }
        }
        // strtod needs a terminating null, which a string_view does not promise, hence the copy of
        // just the number's characters.
        return JsonValue{std::strtod(std::string(text.substr(start, at - start)).c_str(), nullptr)};
    }

    // Expects the cursor on the opening quote and leaves it after the closing one. Text that ends
    // before the closing quote gives nothing.
    std::optional<std::string> String() {
        std::string out;
        ++at; // the opening quote
        while (at < text.size()) {
            const char c = text[at++];
            if (c == '"') {
                return out;
            }
            // Control characters must be escaped in JSON. The cast matters where char is signed:
            // UTF-8 bytes from 0x80 up would be negative and be refused too.
            if (static_cast<unsigned char>(c) < 0x20) {
                return std::nullopt;
            }
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (at >= text.size()) {
                return std::nullopt;
            }
            const char e = text[at++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out.push_back(e);
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'u':
                // Kept as written: the tests compare only ASCII text.
                if (at + 4 > text.size()) {
                    return std::nullopt;
                }
                // The escape stays six characters long in the result: the backslash, the "u" and
                // the four that follow.
                out += "\\u" + std::string(text.substr(at, 4));
                at += 4;
                break;
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    std::optional<JsonValue> ArrayValue(int depth) {
        ++at;
        JsonValue::Array items;
        SkipSpace();
        if (at < text.size() && text[at] == ']') {
            ++at;
            return JsonValue{items};
        }
        for (;;) {
            // After a comma a value must follow, so in "[1,]" the bracket reaches the number
            // reader and fails.
            std::optional<JsonValue> item = Value(depth + 1);
            if (!item) {
                return std::nullopt;
            }
            items.push_back(std::move(*item));
            SkipSpace();
            if (at < text.size() && text[at] == ',') {
                ++at;
                continue;
            }
            if (at < text.size() && text[at] == ']') {
                ++at;
                return JsonValue{std::move(items)};
            }
            return std::nullopt;
        }
    }

    std::optional<JsonValue> ObjectValue(int depth) {
        ++at;
        JsonValue::Object members;
        SkipSpace();
        if (at < text.size() && text[at] == '}') {
            ++at;
            return JsonValue{members};
        }
        for (;;) {
            // Runs again after each comma, and a quote must come next, which refuses "{"a":1,}".
            SkipSpace();
            if (at >= text.size() || text[at] != '"') {
                return std::nullopt;
            }
            std::optional<std::string> name = String();
            SkipSpace();
            if (!name || at >= text.size() || text[at] != ':') {
                return std::nullopt;
            }
            ++at;
            std::optional<JsonValue> value = Value(depth + 1);
            if (!value) {
                return std::nullopt;
            }
            // When a name occurs twice, the later value replaces the earlier one.
            members[*name] = std::move(*value);
            SkipSpace();
            if (at < text.size() && text[at] == ',') {
                ++at;
                continue;
            }
            if (at < text.size() && text[at] == '}') {
                ++at;
                return JsonValue{std::move(members)};
            }
            return std::nullopt;
        }
    }

    // Not owned: the caller's text must outlive the parser. The tree holds its own copies of
    // strings.
    std::string_view text;
    // Never passes text.size(), which the substr calls rely on.
    std::size_t at = 0;
};

} // namespace

std::optional<JsonValue> ParseJson(std::string_view text) {
    return Parser(text).Document();
}
