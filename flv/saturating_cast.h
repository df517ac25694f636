// SaturatingCast: a number from the file converted to an integer type, clamped to the
// type's range (not a number gives 0), where a plain conversion would be undefined.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>
#include <utility>

template <std::integral To, typename From>
To SaturatingCast(From value) {
    using Limits = std::numeric_limits<To>;
    if constexpr (std::floating_point<From>) {
        if (std::isnan(value)) {
            return 0;
        }
        if (value <= static_cast<From>(Limits::min())) {
            return Limits::min();
        }
        // The maximum of a 64-bit type rounds up to 2^63 or 2^64 as a double: compare with >=.
        if (value >= static_cast<From>(Limits::max())) {
            return Limits::max();
        }
        return static_cast<To>(value);
    } else {
        if (std::cmp_less(value, Limits::min())) {
            return Limits::min();
        }
        if (std::cmp_greater(value, Limits::max())) {
            return Limits::max();
        }
        return static_cast<To>(value);
    }
}
