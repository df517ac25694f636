/*
 * Ties the module's set-up and tear-down to the lifetime of one static object.
 */
#include "module/filter_app.h"

#include "module/flv_module.h"
#include "module/splitter_settings.h"
#include "module/trace_setting.h"
#include "platform/com/module_server.h"
#include "platform/win32/module_path.h"

namespace {

// Constructed during the module's static initialisation, when it is loaded; destroyed when
// it is unloaded.
CFilterApp theApp;

} // namespace

CFilterApp::CFilterApp() {
    InitInstance();
}

CFilterApp::~CFilterApp() {
    ExitInstance();
}

bool CFilterApp::InitInstance() {
    // Tracing starts first and, in ExitInstance, stops last, so it spans the other steps.
    StartTrace();
    ReadSplitterSettings();
    ModuleEntry(g_Templates, g_cTemplates, ThisModule(), true);
    return true;
}

int CFilterApp::ExitInstance() {
    ModuleEntry(g_Templates, g_cTemplates, ThisModule(), false);
    StopTrace();
    return 0;
}

HMODULE ThisModule() {
    HMODULE module = nullptr;
    // Looks the module up by an address inside it, since a null name would give the host's
    // executable. The reference count stays unchanged; an extra reference would keep the module
    // loaded.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}
