// IAsyncReader: the pull-model byte stream a source filter offers on its output pin.
#pragma once

#include "platform/sdk/unknown.h"

#ifdef _WIN32
#include <strmif.h>
#else

struct IMemAllocator;
struct IMediaSample;

struct ALLOCATOR_PROPERTIES {
    LONG cBuffers;
    LONG cbBuffer;
    LONG cbAlign;
    LONG cbPrefix;
};

struct IAsyncReader : IUnknown {
    STDMETHOD(RequestAllocator)
    (IMemAllocator* preferred, ALLOCATOR_PROPERTIES* properties, IMemAllocator** actual) PURE;
    STDMETHOD(Request)(IMediaSample* sample, DWORD_PTR user) PURE;
    STDMETHOD(WaitForNext)(DWORD timeout, IMediaSample** sample, DWORD_PTR* user) PURE;
    STDMETHOD(SyncReadAligned)(IMediaSample* sample) PURE;
    // S_OK only when all `length` bytes were delivered; S_FALSE when the data ended first.
    STDMETHOD(SyncRead)(LONGLONG position, LONG length, BYTE* buffer) PURE;
    // Total length of the stream and the part of it available now.
    STDMETHOD(Length)(LONGLONG* total, LONGLONG* available) PURE;
    STDMETHOD(BeginFlush)() PURE;
    STDMETHOD(EndFlush)() PURE;

protected:
    ~IAsyncReader() = default;
};

inline constexpr IID IID_IAsyncReader = {
    0x56A868AA, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

#endif // _WIN32
