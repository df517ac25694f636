// Typed option values: seconds and rates as decimal numbers, read the same way in every
// locale.
#pragma once

#include "platform/sdk/wintypes.h"

#include <optional>
#include <string_view>

// A whole decimal number ("1.5", "2", "0.040"), nothing before or after it.
[[nodiscard]] std::optional<double> ParseDecimal(std::string_view text);
// Non-negative seconds as a reference time (100-ns units, rounded to the nearest unit);
// nothing for a negative, non-finite or too large value.
[[nodiscard]] std::optional<REFERENCE_TIME> ParseSeconds(std::string_view text);
// A playback rate above 0.
[[nodiscard]] std::optional<double> ParseRate(std::string_view text);
