// COM for the program's main thread, from the first framework call to the last: the
// module loaded by CoCreateInstance is offered for unloading before COM ends.
#pragma once

#include "platform/com/com_activation.h"

class ComSession {
public:
    ComSession() : result(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComSession() {
        if (SUCCEEDED(result)) {
            CoFreeUnusedLibraries();
            CoUninitialize();
        }
    }
    ComSession(const ComSession&) = delete;
    ComSession& operator=(const ComSession&) = delete;

    HRESULT Result() const { return result; }

private:
    const HRESULT result;
};
