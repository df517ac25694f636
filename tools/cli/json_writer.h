// JsonWriter: builds one JSON text (RFC 8259), indented or on one line. Strings are written
// as valid UTF-8 whatever bytes they are given (ill-formed sequences become U+FFFD), and
// numbers that JSON cannot hold (infinities, NaN) become null.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class JsonWriter {
public:
    enum class Layout { kIndented, kOneLine };
    explicit JsonWriter(Layout layout = Layout::kIndented) : layout(layout) {}

    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    // The name of the next member of the current object.
    JsonWriter& Key(std::string_view name);
    JsonWriter& String(std::string_view value);
    JsonWriter& Number(double value);
    JsonWriter& Integer(std::int64_t value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();

    const std::string& Text() const { return text; }

private:
    // Separator and indentation before a value (not after a key).
    void BeforeValue();
    void NewLine();
    void Open(char bracket);
    void Close(char bracket);

    const Layout layout;
    std::string text;
    std::vector<bool> hasMembers; // one entry per open container
    bool afterKey = false;
};

// `value` as a JSON string literal, quotes included.
std::string JsonString(std::string_view value);
// `value` escaped as inside a JSON string, without the quotes: safe to show on a terminal.
std::string PrintableText(std::string_view value);
// The shortest text that reads back as `value` ("25", "0.04", "1e+300").
std::string ShortestNumber(double value);
