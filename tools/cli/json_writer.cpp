/*
 * Builds the JSON by appending to one string, with hasMembers as a stack that tells whether the
 * innermost open container already needs a comma. Keys and values alike go through BeforeValue
 * before their own text, and afterKey makes it skip the separator for the value that follows a
 * key. On one line, BeginObject, Key a, Integer 1, Key b, Integer 2, EndObject gives
 * {"a":1,"b":2}. The order of calls is not checked: the caller must pair each Begin with its End
 * and follow each key with one value.
 */
#include "tools/cli/json_writer.h"

#include "platform/win32/utf_convert.h"

#include <charconv>
#include <cmath>

std::string JsonString(std::string_view value) {
    // Round trip through UTF-16 to replace what is not UTF-8.
    std::u16string wide;
    std::string utf8;
    Utf8ToWide(value, wide, UtfErrors::Replace);
    WideToUtf8(wide, utf8, UtfErrors::Replace);
    std::string out = "\"";
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Where char is signed, UTF-8 bytes from 0x80 up are negative; without the cast they
            // would be taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                static constexpr char kDigits[] = "0123456789abcdef";
                out += "\\u00";
                out.push_back(kDigits[(c >> 4) & 0x0F]);
                out.push_back(kDigits[c & 0x0F]);
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
    return out;
}

std::string PrintableText(std::string_view value) {
    const std::string quoted = JsonString(value);
    // The literal has at least its two quotes, so an empty value gives an empty string.
    return quoted.substr(1, quoted.size() - 2);
}

std::string ShortestNumber(double value) {
    char buffer[32];
    // The longest shortest form of a double takes 24 characters, so the buffer suffices; to_chars
    // also ignores the locale, which could otherwise change the decimal point.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

void JsonWriter::NewLine() {
    if (layout != Layout::kIndented) {
        return;
    }
    text.push_back('\n');
    text.append(hasMembers.size() * 2, ' ');
}

void JsonWriter::BeforeValue() {
    if (afterKey) {
        afterKey = false;
        return;
    }
    // A value outside any container has no separator or indentation.
    if (hasMembers.empty()) {
        return;
    }
    if (hasMembers.back()) {
        text.push_back(',');
    }
    hasMembers.back() = true;
    NewLine();
}

void JsonWriter::Open(char bracket) {
    BeforeValue();
    text.push_back(bracket);
    hasMembers.push_back(false);
}

void JsonWriter::Close(char bracket) {
    // Read before the pop, which discards it. The pop comes before NewLine so that the bracket
    // lines up with the parent's level; an empty container closes on the same line, as "{}".
    const bool hadMembers = !hasMembers.empty() && hasMembers.back();
    if (!hasMembers.empty()) {
        hasMembers.pop_back();
    }
    if (hadMembers) {
        NewLine();
    }
    text.push_back(bracket);
}

JsonWriter& JsonWriter::BeginObject() {
    Open('{');
    return *this;
}

JsonWriter& JsonWriter::EndObject() {
    Close('}');
    return *this;
}

JsonWriter& JsonWriter::BeginArray() {
    Open('[');
    return *this;
}

JsonWriter& JsonWriter::EndArray() {
    Close(']');
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
    BeforeValue();
    text += JsonString(name);
    text += layout == Layout::kIndented ? ": " : ":";
    afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view value) {
    BeforeValue();
    text += JsonString(value);
    return *this;
}

JsonWriter& JsonWriter::Number(double value) {
    if (!std::isfinite(value)) {
        // Null calls BeforeValue itself, so this must return before the call below, or the comma
        // would be written twice.
        return Null();
    }
    BeforeValue();
    text += ShortestNumber(value);
    return *this;
}

JsonWriter& JsonWriter::Integer(std::int64_t value) {
    BeforeValue();
    text += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
    BeforeValue();
    text += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null() {
    BeforeValue();
    text += "null";
    return *this;
}
