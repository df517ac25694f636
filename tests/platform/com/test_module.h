// The in-process server the COM activation tests load: one class whose objects answer
// ITestObject.
#pragma once

#include "platform/sdk/unknown.h"

// {8A1B5C70-2D4E-4F21-9B3A-6C7D8E9F0A1B}
inline constexpr CLSID kTestObjectClass = {
    0x8A1B5C70, 0x2D4E, 0x4F21, {0x9B, 0x3A, 0x6C, 0x7D, 0x8E, 0x9F, 0x0A, 0x1B}};
// {8A1B5C71-2D4E-4F21-9B3A-6C7D8E9F0A1B}
inline constexpr IID IID_ITestObject = {
    0x8A1B5C71, 0x2D4E, 0x4F21, {0x9B, 0x3A, 0x6C, 0x7D, 0x8E, 0x9F, 0x0A, 0x1B}};

struct ITestObject : IUnknown {
    // How many class objects this load of the module has handed out: it starts again at
    // 0 when the module is unloaded and loaded anew.
    STDMETHOD_(LONG, ClassObjectRequests)() PURE;

protected:
    ~ITestObject() = default;
};
