// Copies of wide names into the fixed arrays of PIN_INFO and FILTER_INFO.
#pragma once

#include "platform/sdk/wintypes.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

// Copies `source` into `target`, truncated to fit and always terminated.
template <std::size_t N>
void CopyWideName(std::basic_string_view<WCHAR> source, WCHAR (&target)[N]) {
    static_assert(N > 0);
    const std::size_t count = std::min(source.size(), N - 1);
    std::copy_n(source.data(), count, target);
    target[count] = 0;
}
