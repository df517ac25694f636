// The file-type recognition strings of the registry ("check bytes"): groups of four fields
// "offset,length,mask,value", all of which must match the file. The offset counts from the
// start of the file, or from its end when negative; the mask (empty: all bits) and the
// value are hexadecimal, two digits a byte. A string that is not in this form matches
// nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

struct CheckBytesTerm {
    std::int64_t offset = 0;
    std::vector<std::uint8_t> mask;
    std::vector<std::uint8_t> value;
};

// Checked against this many bytes at most: a recognition string names a signature.
inline constexpr std::uint32_t kMaxCheckBytesLength = 4096;

[[nodiscard]] std::optional<std::vector<CheckBytesTerm>> ParseCheckBytes(std::string_view text);

// The file's bytes [offset, offset + count) when they exist (a negative offset counts from
// the end).
using ByteReader = std::function<std::optional<std::vector<std::uint8_t>>(std::int64_t offset,
                                                                          std::uint32_t count)>;
bool MatchesCheckBytes(const std::vector<CheckBytesTerm>& terms, const ByteReader& read);
