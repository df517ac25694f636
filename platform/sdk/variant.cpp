/*
 * Implements BSTR strings and the clearing of VARIANTs on top of the task allocator. A BSTR points
 * just past a four-byte length prefix, so allocation, length and release all have to agree on that
 * offset. VariantClear frees a held string through the same path.
 */
#include "platform/sdk/variant.h"

#include "platform/sdk/com_memory.h"
#include "platform/sdk/hresult.h"

#include <cstring>
#include <limits>
#include <string>

namespace {

// The byte count stands in the four bytes before the characters, as in the system's.
constexpr std::size_t kPrefixBytes = sizeof(DWORD);

// Gives back the address the allocator returned; freeing the BSTR pointer itself would be off by
// four bytes.
DWORD* PrefixOf(BSTR text) {
    return reinterpret_cast<DWORD*>(reinterpret_cast<BYTE*>(text) - kPrefixBytes);
}

} // namespace

BSTR SysAllocString(const OLECHAR* text) {
    if (text == nullptr) {
        return nullptr;
    }
    const std::size_t length = std::char_traits<OLECHAR>::length(text);
    // Without this check the cast below would silently shorten the length.
    if (length > std::numeric_limits<UINT>::max()) {
        return nullptr;
    }
    return SysAllocStringLen(text, static_cast<UINT>(length));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    const std::size_t bytes = static_cast<std::size_t>(length) * sizeof(OLECHAR);
    // The prefix is a DWORD of bytes, not characters: with a 64-bit size_t, a length of 0x80000000
    // needs 0x100000000 bytes and is refused.
    if (bytes > std::numeric_limits<DWORD>::max()) {
        return nullptr;
    }
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(kPrefixBytes + bytes + sizeof(OLECHAR)));
    if (block == nullptr) {
        return nullptr;
    }
    const auto byteCount = static_cast<DWORD>(bytes);
    std::memcpy(block, &byteCount, kPrefixBytes);
    auto* chars = reinterpret_cast<BSTR>(block + kPrefixBytes);
    // Null text is allowed and yields `length` zero characters for the caller to fill.
    if (text != nullptr) {
        std::memcpy(chars, text, bytes);
    } else {
        std::memset(chars, 0, bytes);
    }
    chars[length] = 0;
    return chars;
}

void SysFreeString(BSTR text) {
    if (text != nullptr) {
        CoTaskMemFree(PrefixOf(text));
    }
}

UINT SysStringLen(BSTR text) {
    if (text == nullptr) {
        return 0;
    }
    DWORD bytes = 0;
    std::memcpy(&bytes, PrefixOf(text), kPrefixBytes);
    // Taken from the prefix, so embedded nulls count: 4 bytes give 2 characters.
    return bytes / sizeof(OLECHAR);
}

void VariantInit(VARIANTARG* variant) {
    variant->vt = VT_EMPTY;
    variant->wReserved1 = variant->wReserved2 = variant->wReserved3 = 0;
    variant->llVal = 0;
}

HRESULT VariantClear(VARIANTARG* variant) {
    if (variant == nullptr) {
        return E_INVALIDARG;
    }
    switch (variant->vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I4:
    case VT_UI4:
        break;
    case VT_BSTR:
        SysFreeString(variant->bstrVal);
        break;
    case VT_UNKNOWN:
        if (variant->punkVal != nullptr) {
            variant->punkVal->Release();
        }
        break;
    default:
        return DISP_E_BADVARTYPE;
    }
    // Dropping the old pointer lets a second clear do nothing instead of freeing twice.
    VariantInit(variant);
    return S_OK;
}
