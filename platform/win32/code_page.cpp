/*
 * Converts between UTF-8 and UTF-16 under the Windows rules for these calls. Both directions take
 * the same path: check the arguments, then the flags, view the input, refuse overlapping buffers,
 * convert into a temporary string, and let Deliver answer a size query or copy the text out.
 * Failures go through Fail, which sets the last error and gives the 0 to return.
 */
#include "platform/win32/code_page.h"

#include "platform/sdk/hresult.h"
#include "platform/win32/last_error.h"
#include "platform/win32/utf_convert.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <string_view>

namespace {

bool IsUtf8CodePage(UINT codePage) {
    return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP ||
           codePage == CP_UTF8;
}

int Fail(LONG error) {
    SetLastError(static_cast<DWORD>(error));
    return 0;
}

// The input as a view: -1 means up to and including the terminator.
template <typename Char>
std::basic_string_view<Char> InputOf(const Char* text, int count) {
    if (count == -1) {
        // The terminator is converted like any other character and counts in the result: "ab" with
        // -1 is a view of 3 and returns 3.
        return {text, std::char_traits<Char>::length(text) + 1};
    }
    return {text, static_cast<std::size_t>(count)};
}

bool Overlap(const void* a, std::size_t aBytes, const void* b, std::size_t bBytes) {
    const auto* pa = static_cast<const char*>(a);
    const auto* pb = static_cast<const char*>(b);
    // Two ranges overlap when each starts before the other ends, so buffers that merely touch
    // pass. std::less orders pointers into unrelated arrays too, which the built-in < does not
    // promise.
    return std::less<>{}(pa, pb + bBytes) && std::less<>{}(pb, pa + aBytes);
}

// Copies the converted text out under the size-query and buffer-size rules.
template <typename Char>
int Deliver(const std::basic_string<Char>& converted, Char* out, int outCount) {
    // Checked before the cast, since a larger size would not fit the int that is returned.
    if (converted.size() > static_cast<std::size_t>(INT_MAX)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const int size = static_cast<int>(converted.size());
    if (outCount == 0) {
        return size;
    }
    // An exact fit is enough: no terminator is added beyond what the input held.
    if (size > outCount) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::copy(converted.begin(), converted.end(), out);
    return size;
}

} // namespace

UINT GetACP() {
    return CP_UTF8;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH multiByte, int multiByteCount,
                        LPWSTR wide, int wideCount) {
    if (!IsUtf8CodePage(codePage) || multiByte == nullptr || multiByteCount == 0 ||
        multiByteCount < -1 || wideCount < 0 || (wide == nullptr && wideCount != 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // Tested after the arguments, so a call wrong in both ways reports ERROR_INVALID_PARAMETER.
    if ((flags & ~MB_ERR_INVALID_CHARS) != 0) {
        return Fail(ERROR_INVALID_FLAGS);
    }
    try {
        const std::string_view input = InputOf(multiByte, multiByteCount);
        // A size query writes nothing, so it skips this test. The output is counted in WCHARs and
        // scaled to bytes for the comparison.
        if (wideCount != 0 && Overlap(input.data(), input.size(), wide,
                                      static_cast<std::size_t>(wideCount) * sizeof(WCHAR))) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        std::u16string converted;
        const UtfErrors mode =
            (flags & MB_ERR_INVALID_CHARS) != 0 ? UtfErrors::Fail : UtfErrors::Replace;
        // The whole input is converted before the output size is looked at, so ill-formed input in
        // the strict mode fails even for a size query or a short buffer.
        if (!Utf8ToWide(input, converted, mode)) {
            return Fail(ERROR_NO_UNICODE_TRANSLATION);
        }
        return Deliver(converted, wide, wideCount);
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wide, int wideCount, LPSTR multiByte,
                        int multiByteCount, LPCCH defaultChar, LPBOOL usedDefaultChar) {
    if (!IsUtf8CodePage(codePage) || wide == nullptr || wideCount == 0 || wideCount < -1 ||
        multiByteCount < 0 || (multiByte == nullptr && multiByteCount != 0) ||
        defaultChar != nullptr || usedDefaultChar != nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if ((flags & ~WC_ERR_INVALID_CHARS) != 0) {
        return Fail(ERROR_INVALID_FLAGS);
    }
    try {
        const std::u16string_view input = InputOf(wide, wideCount);
        // Here the input is the side counted in WCHARs, so its length is the one scaled.
        if (multiByteCount != 0 && Overlap(input.data(), input.size() * sizeof(WCHAR), multiByte,
                                           static_cast<std::size_t>(multiByteCount))) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        std::string converted;
        const UtfErrors mode =
            (flags & WC_ERR_INVALID_CHARS) != 0 ? UtfErrors::Fail : UtfErrors::Replace;
        if (!WideToUtf8(input, converted, mode)) {
            return Fail(ERROR_NO_UNICODE_TRANSLATION);
        }
        return Deliver(converted, multiByte, multiByteCount);
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}
