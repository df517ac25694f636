// GUID, its comparisons and its text form ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}).
#pragma once

#include "platform/sdk/hresult.h"
#include "platform/sdk/wintypes.h"

#include <cstring>
#include <string>

#ifdef _WIN32
#include <combaseapi.h>
#include <guiddef.h>
#else

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPGUID = GUID*;
using LPCLSID = CLSID*;

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool IsEqualIID(REFIID a, REFIID b) {
    return IsEqualGUID(a, b);
}
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) {
    return IsEqualGUID(a, b);
}
inline bool operator==(REFGUID a, REFGUID b) {
    return IsEqualGUID(a, b);
}

// Writes the braced upper-case form and its terminator; returns the characters written
// (39) or 0 when the buffer holds fewer than 39.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int capacity);

// Parses exactly the braced 38-character form; anything else gives CO_E_CLASSSTRING and
// leaves *clsid zeroed.
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid);

#endif // _WIN32

inline constexpr GUID GUID_NULL_VALUE = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
#ifndef _WIN32
inline constexpr GUID GUID_NULL = GUID_NULL_VALUE;
#endif

// The registry form of a GUID, as StringFromGUID2 writes it (38 characters in braces).
std::basic_string<WCHAR> GuidText(REFGUID guid);

// Ordering for use as a map key.
struct GuidLess {
    bool operator()(REFGUID a, REFGUID b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

// The FOURCC / wave-format-tag family {xxxxxxxx-0000-0010-8000-00AA00389B71}.
constexpr GUID FourccGuid(DWORD fourcc) {
    return GUID{fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// The FOURCC whose characters are a, b, c, d in file order.
constexpr DWORD MakeFourcc(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<BYTE>(a)) |
           (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) |
           (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}
