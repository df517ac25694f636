/*
 * Converts a GUID to and from its 38-character braced text on builds without the Windows headers,
 * and gives every build a wrapper that returns the text as a string. Writer and parser share one
 * fixed layout: braces at 0 and 37, dashes at 9, 14, 19 and 24, terminator at 38. The parser takes
 * hex letters in either case while the writer emits capitals, so text parsed and written back may
 * differ in case.
 */
#include "platform/sdk/guid.h"

#ifndef _WIN32

namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

int HexValue(OLECHAR c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return -1;
}

// Fills from the right, taking the low four bits each time, so short values gain leading zeros:
// 0x1F with 4 digits gives 001F. It adds no terminator.
void PutHex(LPOLESTR out, std::uint64_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = kHexDigits[value & 0xF];
        value >>= 4;
    }
}

bool GetHex(LPCOLESTR in, int digits, std::uint64_t& value) {
    value = 0;
    for (int i = 0; i < digits; ++i) {
        const int v = HexValue(in[i]);
        if (v < 0) {
            return false;
        }
        value = (value << 4) | static_cast<std::uint64_t>(v);
    }
    return true;
}

} // namespace

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int capacity) {
    constexpr int kLength = 38;
    if (buffer == nullptr || capacity < kLength + 1) {
        return 0;
    }
    buffer[0] = u'{';
    PutHex(buffer + 1, guid.Data1, 8);
    buffer[9] = u'-';
    PutHex(buffer + 10, guid.Data2, 4);
    buffer[14] = u'-';
    PutHex(buffer + 15, guid.Data3, 4);
    buffer[19] = u'-';
    PutHex(buffer + 20, guid.Data4[0], 2);
    PutHex(buffer + 22, guid.Data4[1], 2);
    buffer[24] = u'-';
    for (int i = 0; i < 6; ++i) {
        PutHex(buffer + 25 + 2 * i, guid.Data4[2 + i], 2);
    }
    buffer[37] = u'}';
    buffer[38] = 0;
    return kLength + 1;
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
    if (clsid == nullptr) {
        return E_INVALIDARG;
    }
    *clsid = GUID{};
    if (text == nullptr) {
        return CO_E_CLASSSTRING;
    }
    // Finding a terminator early here keeps the fixed-index reads below, up to text[38], inside a
    // shorter string.
    for (int i = 0; i < 38; ++i) {
        if (text[i] == 0) {
            return CO_E_CLASSSTRING;
        }
    }
    if (text[38] != 0 || text[0] != u'{' || text[37] != u'}' || text[9] != u'-' ||
        text[14] != u'-' || text[19] != u'-' || text[24] != u'-') {
        return CO_E_CLASSSTRING;
    }
    // Fields gather in a local, so a bad digit halfway through leaves the caller's zeroed value
    // rather than a partial GUID.
    GUID g{};
    std::uint64_t v = 0;
    if (!GetHex(text + 1, 8, v)) {
        return CO_E_CLASSSTRING;
    }
    g.Data1 = static_cast<DWORD>(v);
    if (!GetHex(text + 10, 4, v)) {
        return CO_E_CLASSSTRING;
    }
    g.Data2 = static_cast<WORD>(v);
    if (!GetHex(text + 15, 4, v)) {
        return CO_E_CLASSSTRING;
    }
    g.Data3 = static_cast<WORD>(v);
    // The jump from 22 to 25 steps over the dash at 24.
    const int byteOffsets[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!GetHex(text + byteOffsets[i], 2, v)) {
            return CO_E_CLASSSTRING;
        }
        g.Data4[i] = static_cast<BYTE>(v);
    }
    *clsid = g;
    return NOERROR;
}

#endif // _WIN32

std::basic_string<WCHAR> GuidText(REFGUID guid) {
    OLECHAR text[39];
    StringFromGUID2(guid, text, 39);
    return text;
}
