// CFilterApp: the carrier of the module's load and unload steps. One static instance runs
// InitInstance when the module is loaded, before any export can be called, and ExitInstance
// when it is unloaded.
#pragma once

class CFilterApp {
public:
    CFilterApp();
    ~CFilterApp();
    CFilterApp(const CFilterApp&) = delete;
    CFilterApp& operator=(const CFilterApp&) = delete;

    // The trace setting, the splitter settings (time-line repair thresholds, the flow
    // control's time bound), then the module entry for attach: every template's init routine
    // (the INI overrides).
    bool InitInstance();
    // The module entry for detach, then the trace's end.
    int ExitInstance();
};
