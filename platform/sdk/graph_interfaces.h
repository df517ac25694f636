// The host-side interfaces of a filter graph (building, control, events) and of a file
// source filter, with their published method order and identifiers.
#pragma once

#include "platform/sdk/dshow_interfaces.h"

#ifdef _WIN32
#include <control.h>
#include <strmif.h>
#else

using BSTR = OLECHAR*;
using LCID = DWORD;
using DISPID = LONG;
using OAFilterState = LONG;
using OAEVENT = LONG_PTR;
using OAHWND = LONG_PTR;

// Automation types appear only as pointers in these interfaces.
struct ITypeInfo;
// Incomplete on purpose: code here can pass these pointers along but cannot create or read the
// objects.
struct DISPPARAMS;
struct VARIANT;
struct EXCEPINFO;

// Adds four slots after IUnknown's three, so the first method of a derived interface, such as
// IMediaControl::Run, is slot 7.
struct IDispatch : IUnknown {
    STDMETHOD(GetTypeInfoCount)(UINT* count) PURE;
    STDMETHOD(GetTypeInfo)(UINT index, LCID locale, ITypeInfo** info) PURE;
    STDMETHOD(GetIDsOfNames)
    (REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) PURE;
    STDMETHOD(Invoke)
    (DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
     EXCEPINFO* exception, UINT* argumentError) PURE;

protected:
    ~IDispatch() = default;
};

// Inherits the eight IFilterGraph methods, which puts Connect in slot 11. A change to that base
// moves everything here.
struct IGraphBuilder : IFilterGraph {
    // May add intermediate filters to join the pins, whereas ConnectDirect does not.
    STDMETHOD(Connect)(IPin* out, IPin* in) PURE;
    STDMETHOD(Render)(IPin* out) PURE;
    STDMETHOD(RenderFile)(LPCWSTR file, LPCWSTR playList) PURE;
    STDMETHOD(AddSourceFilter)(LPCWSTR fileName, LPCWSTR filterName, IBaseFilter** filter) PURE;
    STDMETHOD(SetLogFile)(DWORD_PTR file) PURE;
    STDMETHOD(Abort)() PURE;
    STDMETHOD(ShouldOperationContinue)() PURE;

protected:
    ~IGraphBuilder() = default;
};

struct IMediaControl : IDispatch {
    STDMETHOD(Run)() PURE;
    STDMETHOD(Pause)() PURE;
    STDMETHOD(Stop)() PURE;
    // Run and Pause can return before the change is finished; this waits up to timeoutMs for it
    // and then reports the state.
    STDMETHOD(GetState)(LONG timeoutMs, OAFilterState* state) PURE;
    // BSTR is a bare pointer type here, so the compiler accepts any OLECHAR string, but Automation
    // strings carry a length prefix and must be allocated as such.
    STDMETHOD(RenderFile)(BSTR fileName) PURE;
    STDMETHOD(AddSourceFilter)(BSTR fileName, IDispatch** unknown) PURE;
    STDMETHOD(get_FilterCollection)(IDispatch** unknown) PURE;
    STDMETHOD(get_RegFilterCollection)(IDispatch** unknown) PURE;
    STDMETHOD(StopWhenReady)() PURE;

protected:
    ~IMediaControl() = default;
};

struct IMediaEvent : IDispatch {
    // The handle stays the graph's property; the caller waits on it but must not close it.
    STDMETHOD(GetEventHandle)(OAEVENT* event) PURE;
    // Each event taken here must be handed to FreeEventParams with the same three values, since
    // the parameters may hold strings or references.
    STDMETHOD(GetEvent)(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) PURE;
    STDMETHOD(WaitForCompletion)(LONG timeoutMs, LONG* eventCode) PURE;
    STDMETHOD(CancelDefaultHandling)(LONG eventCode) PURE;
    STDMETHOD(RestoreDefaultHandling)(LONG eventCode) PURE;
    STDMETHOD(FreeEventParams)(LONG eventCode, LONG_PTR param1, LONG_PTR param2) PURE;

protected:
    ~IMediaEvent() = default;
};

struct IMediaEventEx : IMediaEvent {
    STDMETHOD(SetNotifyWindow)(OAHWND window, LONG message, LONG_PTR instanceData) PURE;
    // The sense is inverted: zero leaves notification on.
    STDMETHOD(SetNotifyFlags)(LONG noNotifyFlags) PURE;
    STDMETHOD(GetNotifyFlags)(LONG* noNotifyFlags) PURE;

protected:
    ~IMediaEventEx() = default;
};

struct IFileSourceFilter : IUnknown {
    STDMETHOD(Load)(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) PURE;
    // The returned name is task memory that the caller frees.
    STDMETHOD(GetCurFile)(LPOLESTR* fileName, AM_MEDIA_TYPE* type) PURE;

protected:
    ~IFileSourceFilter() = default;
};

// As with the other identifiers, these values are fixed by the published interfaces.
inline constexpr IID IID_IDispatch = {
    0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IGraphBuilder = {
    0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IFileSourceFilter = {
    0x56A868A6, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaControl = {
    0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaEvent = {
    0x56A868B6, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaEventEx = {
    0x56A868C0, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr CLSID CLSID_FilterGraph = {
    0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

// Graph event codes.
constexpr LONG EC_COMPLETE = 0x01;
constexpr LONG EC_USERABORT = 0x02;
// param1 carries the HRESULT of the failure.
constexpr LONG EC_ERRORABORT = 0x03;
// Codes from here up are left to applications.
constexpr LONG EC_USER = 0x8000;

#endif // _WIN32
