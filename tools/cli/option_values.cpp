/*
 * Reads decimal text with std::from_chars and refuses it unless the whole text is used;
 * ParseSeconds and ParseRate add their own ranges to ParseDecimal.
 */
#include "tools/cli/option_values.h"

#include "platform/sdk/reference_time_units.h"

#include <charconv>
#include <cmath>

namespace {

// Seconds whose reference time stays well inside a signed 64-bit value.
constexpr double kMaxSeconds = 9.0e11;

} // namespace

std::optional<double> ParseDecimal(std::string_view text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    // The fixed format has no exponent, so "1e3" stops at the "e" and is refused. It does accept
    // "inf" and "nan", hence the finite check.
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<REFERENCE_TIME> ParseSeconds(std::string_view text) {
    const std::optional<double> seconds = ParseDecimal(text);
    // The limit is tested before scaling: 9.0e11 seconds become 9.0e18 units, just under the
    // 64-bit maximum of about 9.22e18.
    if (!seconds || *seconds < 0.0 || *seconds > kMaxSeconds) {
        return std::nullopt;
    }
    return static_cast<REFERENCE_TIME>(
        std::llround(*seconds * static_cast<double>(kReferenceTimePerSecond)));
}

std::optional<double> ParseRate(std::string_view text) {
    const std::optional<double> rate = ParseDecimal(text);
    if (!rate || !(*rate > 0.0)) {
        return std::nullopt;
    }
    return rate;
}
