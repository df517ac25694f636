// IPropertyBag: named values read into VARIANTs, as a moniker's storage offers them.
#pragma once

#include "platform/sdk/variant.h"

#ifdef _WIN32
#include <ocidl.h>
#else

struct IErrorLog; // appears only as a pointer

struct IPropertyBag : IUnknown {
    STDMETHOD(Read)(LPCOLESTR name, VARIANT* value, IErrorLog* errorLog) PURE;
    STDMETHOD(Write)(LPCOLESTR name, VARIANT* value) PURE;

protected:
    ~IPropertyBag() = default;
};

inline constexpr IID IID_IPropertyBag = {
    0x55272A00, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};

#endif // _WIN32
