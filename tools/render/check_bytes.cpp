/*
 * Turns a recognition string into terms and tests a file against them. ParseCheckBytes cuts the
 * text at its commas, takes the fields four at a time and gives up on the whole string at the
 * first bad one, so no partial list gets out. MatchesCheckBytes fetches the bytes of each term
 * through the caller's reader and compares them under the mask. It needs mask and value to be
 * equally long, which the parser ensures.
 */
#include "tools/render/check_bytes.h"

#include <charconv>
#include <string>

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// Empty fields are kept, since an empty mask has a meaning. Empty text gives one empty field,
// which ParseCheckBytes then refuses because 1 is not a multiple of 4.
std::vector<std::string_view> SplitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        // Without a further comma the count is larger than what is left, and substr stops at the
        // end of the text.
        fields.push_back(Trim(text.substr(start, comma - start)));
        if (comma == std::string_view::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

template <typename Integer>
bool ParseInteger(std::string_view text, Integer& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The number must fill the field: "4x" is refused, as is a value out of range for the type.
    return !text.empty() && error == std::errc() && stop == end;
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

bool ParseHex(std::string_view text, std::uint32_t length, std::vector<std::uint8_t>& bytes) {
    if (text.size() != std::size_t{length} * 2) {
        return false;
    }
    bytes.resize(length);
    for (std::uint32_t i = 0; i < length; ++i) {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

} // namespace

std::optional<std::vector<CheckBytesTerm>> ParseCheckBytes(std::string_view text) {
    const std::vector<std::string_view> fields = SplitFields(text);
    if (fields.size() % 4 != 0) {
        return std::nullopt;
    }
    std::vector<CheckBytesTerm> terms;
    // "0,4,,464C5601" gives offset 0, length 4, a mask of four 0xFF bytes and the value 46 4C 56
    // 01, whose eight digits are exactly twice the length.
    for (std::size_t i = 0; i < fields.size(); i += 4) {
        CheckBytesTerm term;
        std::uint32_t length = 0;
        if (!ParseInteger(fields[i], term.offset) || !ParseInteger(fields[i + 1], length) ||
            length == 0 || length > kMaxCheckBytesLength) {
            return std::nullopt;
        }
        if (fields[i + 2].empty()) {
            term.mask.assign(length, 0xFF);
        } else if (!ParseHex(fields[i + 2], length, term.mask)) {
            return std::nullopt;
        }
        if (!ParseHex(fields[i + 3], length, term.value)) {
            return std::nullopt;
        }
        terms.push_back(std::move(term));
    }
    return terms;
}

bool MatchesCheckBytes(const std::vector<CheckBytesTerm>& terms, const ByteReader& read) {
    // An empty list would otherwise pass the loop untested and match every file.
    if (terms.empty()) {
        return false;
    }
    for (const CheckBytesTerm& term : terms) {
        const auto length = static_cast<std::uint32_t>(term.value.size());
        const std::optional<std::vector<std::uint8_t>> bytes = read(term.offset, length);
        if (!bytes || bytes->size() != length) {
            return false;
        }
        for (std::uint32_t i = 0; i < length; ++i) {
            // Both sides are masked, so value bits outside the mask do not count: under F0, a file
            // byte 4C matches a value byte 47, as both leave 40.
            if (((*bytes)[i] & term.mask[i]) != (term.value[i] & term.mask[i])) {
                return false;
            }
        }
    }
    return true;
}
