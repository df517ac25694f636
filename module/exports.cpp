// The module's four exports.
#include "module/flv_module.h"
#include "module/registration.h"
#include "platform/com/module_server.h"

#ifdef _WIN32
#define VT_EXPORT
#else
// Keeps the entry points visible to the host's symbol lookup even when the module is built with
// hidden visibility by default.
#define VT_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Works on the table as the load step left it, so INI overrides are already in place.
VT_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
    return ModuleGetClassObject(g_Templates, g_cTemplates, clsid, iid, object);
}

VT_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return ModuleCanUnloadNow();
}

VT_EXPORT HRESULT STDAPICALLTYPE DllRegisterServer() {
    return RegisterFlvSplitter();
}

VT_EXPORT HRESULT STDAPICALLTYPE DllUnregisterServer() {
    return UnregisterFlvSplitter();
}

} // extern "C"
