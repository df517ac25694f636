// The automation VARIANT as far as property bags need it (VT_EMPTY, VT_I4, VT_UI4, VT_BSTR,
// VT_UNKNOWN), and BSTR strings: a length-prefixed UTF-16 string from the task allocator
// that SysFreeString releases.
#pragma once

#include "platform/sdk/unknown.h"

#ifdef _WIN32
#include <oleauto.h>
#else

using BSTR = OLECHAR*;
using VARTYPE = USHORT;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_UNKNOWN = 13,
    VT_UI4 = 19,
};

// The published layout: the type and three reserved words, then the value.
struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONG lVal;
        ULONG ulVal;
        BSTR bstrVal;
        IUnknown* punkVal;
        LONGLONG llVal;
        void* recordPadding[2]; // the size of the record form, which is not offered
    };
};
static_assert(sizeof(VARIANT) == 8 + 2 * sizeof(void*));
using VARIANTARG = VARIANT;

// Null for a null string or when memory runs out.
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);

void VariantInit(VARIANTARG* variant);
// Frees the string or releases the interface the variant holds and leaves it VT_EMPTY;
// DISP_E_BADVARTYPE (nothing changed) for a type not listed above.
HRESULT VariantClear(VARIANTARG* variant);

#endif // _WIN32
