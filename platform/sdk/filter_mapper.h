// The filter mapper's interfaces and registration structures, with the published layouts,
// method order and identifiers; and the base classes' filter setup records, which are the
// same structures under their setup names.
#pragma once

#include "platform/sdk/dshow_interfaces.h"
#include "platform/sdk/moniker.h"

#ifdef _WIN32
#include <strmif.h>
#include <uuids.h>
#else

struct REGPINTYPES {
    const CLSID* clsMajorType; // null reads as GUID_NULL
    const CLSID* clsMinorType;
};

struct REGPINMEDIUM {
    CLSID clsMedium;
    DWORD dw1;
    DWORD dw2;
};

struct REGFILTERPINS {
    LPWSTR strName;
    BOOL bRendered;
    BOOL bOutput;
    BOOL bZero;
    BOOL bMany;
    const CLSID* clsConnectsToFilter;
    const WCHAR* strConnectsToPin;
    UINT nMediaTypes;
    const REGPINTYPES* lpMediaType;
};

enum : DWORD {
    REG_PINFLAG_B_ZERO = 0x1,
    REG_PINFLAG_B_RENDERER = 0x2,
    REG_PINFLAG_B_MANY = 0x4,
    REG_PINFLAG_B_OUTPUT = 0x8,
};

struct REGFILTERPINS2 {
    DWORD dwFlags;
    UINT cInstances;
    UINT nMediaTypes;
    const REGPINTYPES* lpMediaType;
    UINT nMediums;
    const REGPINMEDIUM* lpMedium;
    const CLSID* clsPinCategory;
};

// dwVersion 1 uses cPins / rgPins, version 2 cPins2 / rgPins2 (two views of one place).
struct REGFILTER2 {
    DWORD dwVersion;
    DWORD dwMerit;
    union {
        ULONG cPins;
        ULONG cPins2;
    };
    union {
        const REGFILTERPINS* rgPins;
        const REGFILTERPINS2* rgPins2;
    };
};

// What the older interface's enumerator hands out: one task-memory block holding the
// structure and the name, freed with one CoTaskMemFree.
struct REGFILTER {
    CLSID Clsid;
    LPWSTR Name;
};

enum : DWORD {
    MERIT_PREFERRED = 0x800000,
    MERIT_NORMAL = 0x600000,
    MERIT_UNLIKELY = 0x400000,
    MERIT_DO_NOT_USE = 0x200000,
    MERIT_SW_COMPRESSOR = 0x100000,
    MERIT_HW_COMPRESSOR = 0x100050,
};

struct IEnumRegFilters : IUnknown {
    STDMETHOD(Next)(ULONG count, REGFILTER** filters, ULONG* fetched) PURE;
    STDMETHOD(Skip)(ULONG count) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumRegFilters** enumerator) PURE;

protected:
    ~IEnumRegFilters() = default;
};

struct IFilterMapper : IUnknown {
    STDMETHOD(RegisterFilter)(CLSID clsid, LPCWSTR name, DWORD merit) PURE;
    STDMETHOD(RegisterFilterInstance)(CLSID clsid, LPCWSTR name, CLSID* instance) PURE;
    STDMETHOD(RegisterPin)
    (CLSID filter, LPCWSTR name, BOOL rendered, BOOL output, BOOL zero, BOOL many,
     CLSID connectsToFilter, LPCWSTR connectsToPin) PURE;
    STDMETHOD(RegisterPinType)
    (CLSID filter, LPCWSTR pinName, CLSID majorType, CLSID subType) PURE;
    STDMETHOD(UnregisterFilter)(CLSID filter) PURE;
    STDMETHOD(UnregisterFilterInstance)(CLSID instance) PURE;
    STDMETHOD(UnregisterPin)(CLSID filter, LPCWSTR name) PURE;
    STDMETHOD(EnumMatchingFilters)
    (IEnumRegFilters** enumerator, DWORD merit, BOOL inputNeeded, CLSID inputMajor, CLSID inputSub,
     BOOL render, BOOL outputNeeded, CLSID outputMajor, CLSID outputSub) PURE;

protected:
    ~IFilterMapper() = default;
};

struct IFilterMapper2 : IUnknown {
    STDMETHOD(CreateCategory)(REFCLSID category, DWORD merit, LPCWSTR description) PURE;
    STDMETHOD(UnregisterFilter)(const CLSID* category, LPCOLESTR instance, REFCLSID filter) PURE;
    STDMETHOD(RegisterFilter)
    (REFCLSID filter, LPCWSTR name, IMoniker** moniker, const CLSID* category, LPCOLESTR instance,
     const REGFILTER2* data) PURE;
    STDMETHOD(EnumMatchingFilters)
    (IEnumMoniker** enumerator, DWORD flags, BOOL exactMatch, DWORD merit, BOOL inputNeeded,
     DWORD inputTypeCount, const GUID* inputTypes, const REGPINMEDIUM* inputMedium,
     const CLSID* inputPinCategory, BOOL render, BOOL outputNeeded, DWORD outputTypeCount,
     const GUID* outputTypes, const REGPINMEDIUM* outputMedium,
     const CLSID* outputPinCategory) PURE;

protected:
    ~IFilterMapper2() = default;
};

inline constexpr IID IID_IFilterMapper = {
    0x56A868A3, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IEnumRegFilters = {
    0x56A868A4, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IFilterMapper2 = {
    0xB79BB0B0, 0x33C1, 0x11D1, {0xAB, 0xE1, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75}};
inline constexpr CLSID CLSID_FilterMapper = {
    0xE436EBB2, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr CLSID CLSID_FilterMapper2 = {
    0xCDA42200, 0xBD88, 0x11D0, {0xBD, 0x4E, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
// The category of DirectShow filters, where RegisterFilter files by default.
inline constexpr CLSID CLSID_LegacyAmFilterCategory = {
    0x083863F1, 0x70DE, 0x11D0, {0xBD, 0x40, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
// The category whose instances are the filter categories (CreateCategory).
inline constexpr CLSID CLSID_ActiveMovieCategories = {
    0xDA4E3DA0, 0xD07D, 0x11D0, {0xBD, 0x50, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
// The class of the device monikers the mapper hands out.
inline constexpr CLSID CLSID_CDeviceMoniker = {
    0x4315D437, 0x5B8C, 0x11D0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};

#endif // _WIN32

// The base classes' setup records: the registration structures under their setup names.
// The system headers do not declare these, so they are ours on every system.
using AMOVIESETUP_MEDIATYPE = REGPINTYPES;
using AMOVIESETUP_PIN = REGFILTERPINS;

struct AMOVIESETUP_FILTER {
    const CLSID* clsID;
    const WCHAR* strName;
    DWORD dwMerit;
    UINT nPins;
    const AMOVIESETUP_PIN* lpPin;
};
