#include "flv/irap_picture.h"

#include "nal/hevc_unit_type.h"
#include "nal/length_prefixed.h"
#include "nal/start_code.h"

namespace {

// The walk looks for no unit once this many bytes or fewer are left.
constexpr std::size_t kWalkTail = 4;

bool IsIrap(BYTE header) {
    return nal::IsHevcBlaIdrOrCra(nal::HevcUnitTypeOf(header));
}

// The units behind start codes; each step moves past a start code.
bool StartCodeUnitsHaveIrap(std::span<const BYTE> data) {
    for (std::size_t offset = 0; offset + kWalkTail < data.size();) {
        const std::size_t header = nal::FindStartCode(data, offset) + nal::kShortStartCodeSize;
        if (header >= data.size()) {
            return false;
        }
        if (IsIrap(data[header])) {
            return true;
        }
        offset = header + 1;
    }
    return false;
}

// Length-prefixed units; each step moves past a length field and its unit. The header byte
// is the one after the length field even when the unit is empty.
bool PrefixedUnitsHaveIrap(std::span<const BYTE> data, std::size_t lengthSize) {
    nal::LengthPrefixedUnits units(data, lengthSize);
    while (units.Position() + kWalkTail < data.size()) {
        const nal::PrefixedUnit unit = units.Next();
        if (unit.status != nal::UnitStatus::kUnit || unit.offset >= data.size()) {
            return false; // the unit would reach past the data
        }
        if (IsIrap(data[unit.offset])) {
            return true;
        }
    }
    return false;
}

} // namespace

bool HasIrapPicture(HevcProbeResult form, LONGLONG lengthSize, std::span<const BYTE> data) {
    if (data.size() <= kWalkTail) {
        return false;
    }
    if (form == HevcProbeResult::kStartCodes) {
        return StartCodeUnitsHaveIrap(data);
    }
    // Without a length size from a sequence header no unit can be found.
    if (!nal::IsLengthFieldSize(lengthSize)) {
        return false;
    }
    return PrefixedUnitsHaveIrap(data, static_cast<std::size_t>(lengthSize));
}
