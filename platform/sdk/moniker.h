// Monikers and their enumerator, with the published method order (IPersist and
// IPersistStream first), as the filter mapper hands out its matches. The binding context,
// streams and running-object machinery appear only as pointers.
#pragma once

#include "platform/sdk/dshow_interfaces.h"
#include "platform/sdk/file_time.h"

#ifdef _WIN32
#include <objidl.h>
#else

struct IBindCtx;
struct IStream;
// Declared ahead because IMoniker::Enum names it before its definition below.
struct IEnumMoniker;

// Two views of the same eight bytes. On a little-endian machine a QuadPart of 0x100000002 reads as
// LowPart 2 and HighPart 1.
union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};

// Callers reach these methods by their position in the virtual table, so order and signatures are
// a binary contract: inserting or moving one here would also shift every method of IMoniker.
struct IPersistStream : IPersist {
    STDMETHOD(IsDirty)() PURE;
    STDMETHOD(Load)(IStream* stream) PURE;
    STDMETHOD(Save)(IStream* stream, BOOL clearDirty) PURE;
    STDMETHOD(GetSizeMax)(ULARGE_INTEGER* size) PURE;

protected:
    // Protected, so deleting through the interface does not compile, and non-virtual, so it takes
    // no slot in the table.
    ~IPersistStream() = default;
};

// Eight inherited methods come first (three from IUnknown, one from IPersist, four from
// IPersistStream), which makes BindToObject the ninth.
struct IMoniker : IPersistStream {
    STDMETHOD(BindToObject)(IBindCtx* context, IMoniker* left, REFIID iid, void** object) PURE;
    STDMETHOD(BindToStorage)(IBindCtx* context, IMoniker* left, REFIID iid, void** object) PURE;
    STDMETHOD(Reduce)
    (IBindCtx* context, DWORD howFar, IMoniker** left, IMoniker** reduced) PURE;
    STDMETHOD(ComposeWith)(IMoniker* right, BOOL onlyIfNotGeneric, IMoniker** composite) PURE;
    STDMETHOD(Enum)(BOOL forward, IEnumMoniker** enumerator) PURE;
    STDMETHOD(IsEqual)(IMoniker* other) PURE;
    STDMETHOD(Hash)(DWORD* hash) PURE;
    STDMETHOD(IsRunning)(IBindCtx* context, IMoniker* left, IMoniker* newlyRunning) PURE;
    STDMETHOD(GetTimeOfLastChange)(IBindCtx* context, IMoniker* left, FILETIME* time) PURE;
    STDMETHOD(Inverse)(IMoniker** inverse) PURE;
    STDMETHOD(CommonPrefixWith)(IMoniker* other, IMoniker** prefix) PURE;
    STDMETHOD(RelativePathTo)(IMoniker* other, IMoniker** relativePath) PURE;
    // By COM convention the caller frees the returned string with CoTaskMemFree.
    STDMETHOD(GetDisplayName)(IBindCtx* context, IMoniker* left, LPOLESTR* displayName) PURE;
    STDMETHOD(ParseDisplayName)
    (IBindCtx* context, IMoniker* left, LPOLESTR displayName, ULONG* eaten, IMoniker** result) PURE;
    STDMETHOD(IsSystemMoniker)(DWORD* kind) PURE;

protected:
    ~IMoniker() = default;
};

struct IEnumMoniker : IUnknown {
    // By COM convention S_FALSE means fewer than `count` were delivered, so a loop should test for
    // S_OK rather than SUCCEEDED, and the caller releases each moniker it receives.
    STDMETHOD(Next)(ULONG count, IMoniker** monikers, ULONG* fetched) PURE;
    STDMETHOD(Skip)(ULONG count) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumMoniker** enumerator) PURE;

protected:
    ~IEnumMoniker() = default;
};

inline constexpr IID IID_IMoniker = {
    0x0000000F, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IEnumMoniker = {
    0x00000102, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IPersistStream = {
    0x00000109, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

#endif // _WIN32
