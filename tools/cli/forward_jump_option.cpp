/*
 * Turns the option into a threshold in milliseconds, from the default when it is bare or from its
 * text when it has a value.
 */
#include "tools/cli/forward_jump_option.h"

#include "platform/sdk/reference_time_units.h"
#include "tools/cli/option_values.h"

#include <limits>

bool ReadForwardJumpRepair(const ParsedArguments& parsed, std::optional<std::int32_t>& ms,
                           std::string& error) {
    if (!parsed.Has(kRepairForwardJumpsOption.name)) {
        return true;
    }
    const std::optional<std::string> text = parsed.Value(kRepairForwardJumpsOption.name);
    if (!text) {
        ms = static_cast<std::int32_t>(kDefaultForwardJumpRepairSeconds * 1000);
        return true;
    }
    // The setting is a LONG of ms, and 0 would mean off.
    const std::optional<REFERENCE_TIME> time = ParseSeconds(*text);
    constexpr REFERENCE_TIME kLargest =
        REFERENCE_TIME{std::numeric_limits<std::int32_t>::max()} * kReferenceTimePerMs;
    // The range is checked in reference time, before the narrowing cast below, so the result fits
    // 32 bits and is at least 1.
    if (!time || *time < kReferenceTimePerMs || *time > kLargest) {
        error = "--repair-forward-jumps needs seconds from 0.001 to 2147483.647";
        return false;
    }
    // The division drops fractions of a millisecond: "1.2345" gives 1234.
    ms = static_cast<std::int32_t>(*time / kReferenceTimePerMs);
    return true;
}
