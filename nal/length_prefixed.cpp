/*
 * Steps through length-prefixed units one at a time, and checks a whole buffer by walking it until
 * something other than a unit comes back.
 */
#include "nal/length_prefixed.h"

#include "nal/big_endian.h"

namespace nal {

PrefixedUnit LengthPrefixedUnits::Next() {
    PrefixedUnit unit;
    if (position >= data.size()) {
        unit.status = position == data.size() ? UnitStatus::kEnd : UnitStatus::kCutShort;
        return unit;
    }
    unit.status = UnitStatus::kCutShort;
    if (!IsLengthFieldSize(static_cast<std::int64_t>(fieldSize)) ||
        data.size() - position < fieldSize) {
        return unit;
    }
    const std::uint64_t length = LoadBigEndian(data.subspan(position, fieldSize));
    unit.offset = position + fieldSize;
    // Comparing with the bytes left avoids a sum that could wrap. With 2-byte fields, 00 02 AA BB
    // gives length 2 at offset 2, and 2 bytes are left, so it fits.
    if (length > data.size() - unit.offset) {
        return unit;
    }
    const auto size = static_cast<std::size_t>(length);
    unit.status = UnitStatus::kUnit;
    unit.bytes = data.subspan(unit.offset, size);
    // Only a whole unit moves the position, so a cut-short result repeats on later calls.
    position = unit.offset + size;
    return unit;
}

bool IsLengthPrefixedChain(std::span<const std::uint8_t> data, std::size_t lengthFieldSize) {
    if (data.empty()) {
        return false;
    }
    LengthPrefixedUnits units(data, lengthFieldSize);
    PrefixedUnit unit = units.Next();
    while (unit.status == UnitStatus::kUnit) {
        unit = units.Next();
    }
    return unit.status == UnitStatus::kEnd;
}

} // namespace nal
