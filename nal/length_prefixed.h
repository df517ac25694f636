// Units behind big-endian length fields, as the AVC and HEVC decoder configuration records
// and the samples of their streams carry them (ISO/IEC 14496-15). The walk never reads past
// the data: a length that runs past the end stops it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace nal {

inline constexpr std::size_t kMinLengthFieldSize = 1;
inline constexpr std::size_t kMaxLengthFieldSize = 4;

// Whether a length field of `size` bytes can be walked (a record's lengthSizeMinusOne + 1).
[[nodiscard]] constexpr bool IsLengthFieldSize(std::int64_t size) {
    return size >= static_cast<std::int64_t>(kMinLengthFieldSize) &&
           size <= static_cast<std::int64_t>(kMaxLengthFieldSize);
}

enum class UnitStatus : std::uint8_t {
    kUnit,     // a whole unit
    kEnd,      // the data ends where the last unit did
    kCutShort, // the length field, or the unit it announces, runs past the end
};

struct PrefixedUnit {
    UnitStatus status = UnitStatus::kEnd;
    // Where the unit's bytes begin in the data: after its length field, for kUnit and for a
    // unit cut short after a whole length field.
    std::size_t offset = 0;
    std::span<const std::uint8_t> bytes; // kUnit: the unit (possibly empty)
};

// Walks the units from `start`. Each unit moves the walk past at least its length field, so
// a walk over any data ends. Borrows `data`, which must outlive the walker and the units it
// returns.
class LengthPrefixedUnits {
public:
    // `lengthFieldSize` outside 1 to 4 reads as cut short at once.
    LengthPrefixedUnits(std::span<const std::uint8_t> data, std::size_t lengthFieldSize,
                        std::size_t start = 0)
        : data(data), fieldSize(lengthFieldSize), position(start) {}

    // The next unit; once the walk has ended (kEnd, kCutShort) it stays where it is.
    [[nodiscard]] PrefixedUnit Next();
    // Where the next length field begins.
    [[nodiscard]] std::size_t Position() const { return position; }

private:
    std::span<const std::uint8_t> data;
    std::size_t fieldSize;
    std::size_t position;
};

// Whether `data` is one or more units behind `lengthFieldSize`-byte lengths that fill it
// exactly.
[[nodiscard]] bool IsLengthPrefixedChain(std::span<const std::uint8_t> data,
                                         std::size_t lengthFieldSize);

} // namespace nal
