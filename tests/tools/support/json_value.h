// A small JSON reader (RFC 8259) for checking what flvsplit writes: it parses a whole text
// strictly and gives a tree to look into.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct JsonValue {
    using Array = std::vector<JsonValue>;
    using Object = std::map<std::string, JsonValue>;
    std::variant<std::nullptr_t, bool, double, std::string, Array, Object> value;

    bool IsNull() const { return std::holds_alternative<std::nullptr_t>(value); }
    const Object& AsObject() const { return std::get<Object>(value); }
    const Array& AsArray() const { return std::get<Array>(value); }
    const std::string& AsString() const { return std::get<std::string>(value); }
    double AsNumber() const { return std::get<double>(value); }
    bool AsBool() const { return std::get<bool>(value); }
    // The member `name` of an object; throws (failing the test) when there is none.
    const JsonValue& operator[](const std::string& name) const { return AsObject().at(name); }
    const JsonValue& operator[](std::size_t index) const { return AsArray().at(index); }
};

// Nothing unless `text` is exactly one JSON value (surrounding white space allowed).
std::optional<JsonValue> ParseJson(std::string_view text);
