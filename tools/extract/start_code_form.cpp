/*
 * Converts length-prefixed NAL units to a stream with a start code before each, and gives nothing
 * rather than a partial result when a unit is cut short.
 */
#include "tools/extract/start_code_form.h"

#include "nal/length_prefixed.h"
#include "nal/start_code.h"

std::optional<std::vector<std::uint8_t>> StartCodeForm(std::span<const std::uint8_t> data,
                                                       std::size_t lengthFieldSize) {
    if (!nal::IsLengthFieldSize(static_cast<std::int64_t>(lengthFieldSize))) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    // Only an estimate; the vector grows if the start codes need more.
    out.reserve(data.size() + data.size() / 8);
    nal::LengthPrefixedUnits units(data, lengthFieldSize);
    for (nal::PrefixedUnit unit = units.Next();; unit = units.Next()) {
        if (unit.status == nal::UnitStatus::kEnd) {
            return out;
        }
        if (unit.status == nal::UnitStatus::kCutShort) {
            return std::nullopt;
        }
        // An empty unit is left out, so no start code stands without data of its own.
        if (!unit.bytes.empty()) {
            out.insert(out.end(), nal::kStartCode.begin(), nal::kStartCode.end());
            out.insert(out.end(), unit.bytes.begin(), unit.bytes.end());
        }
    }
}
