// Creating COM objects by class identifier.
//
// CoGetClassObject looks for the class among the built-in system classes first
// (builtin_classes.h), then in the registry: the default value of
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 names the module file, which is loaded
// once per process and asked for the class object through its DllGetClassObject. Only
// absolute paths are followed, so that what is loaded never depends on the working
// directory. A loaded module stays until CoFreeUnusedLibraries finds that its
// DllCanUnloadNow answers S_OK (the last CoUninitialize does not unload it).
#pragma once

#include "platform/com/com_init.h"
#include "platform/sdk/unknown.h"

#ifdef _WIN32
#include <objbase.h>
#else

enum tagCLSCTX : DWORD {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
    CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
    CLSCTX_ALL = CLSCTX_INPROC | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
};
using CLSCTX = tagCLSCTX;

struct COSERVERINFO; // remote activation is not offered: must be null

// The exports of an in-process server module.
using LPFNGETCLASSOBJECT = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*);
using LPFNCANUNLOADNOW = HRESULT(STDAPICALLTYPE*)();

// *object is cleared first. CO_E_NOTINITIALIZED when the calling thread has not
// initialised COM; E_INVALIDARG for a context of 0 or a `serverInfo`; REGDB_E_CLASSNOTREG
// when the class is neither built in nor registered, or the context asks for no
// in-process server or handler (the only kind there is); REGDB_E_READREGDB when the registry cannot
// be read; CO_E_DLLNOTFOUND when the registered module is not an absolute path or cannot be loaded;
// CO_E_ERRORINDLL when it has no DllGetClassObject; otherwise the result of DllGetClassObject.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, COSERVERINFO* serverInfo, REFIID iid,
                         LPVOID* object);
// CoGetClassObject for IClassFactory, then its CreateInstance.
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                         LPVOID* object);
void CoFreeUnusedLibraries();

#endif // _WIN32
