/*
 * Keeps a count of COM initialisations for the calling thread, and the apartment model its first
 * one chose. CoInitializeEx raises the count, CoUninitialize lowers it, and CoGetApartmentType
 * reads both without changing them. The state is thread_local, so it needs no lock.
 */
#include "platform/com/com_init.h"

namespace {

constexpr DWORD kKnownFlags =
    COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;

struct ComThreadState {
    ULONG initCount = 0;
    DWORD model = COINIT_MULTITHREADED; // meaningful while initCount > 0
};

thread_local ComThreadState comState;

} // namespace

HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit) {
    if (reserved != nullptr || (coInit & ~kKnownFlags) != 0) {
        return E_INVALIDARG;
    }
    const DWORD model = coInit & COINIT_APARTMENTTHREADED;
    // At a count of 0 the old model is overwritten, so a thread that has undone all its
    // initialisations may come back with the other model.
    if (comState.initCount == 0) {
        comState.model = model;
        comState.initCount = 1;
        return S_OK;
    }
    if (comState.model != model) {
        return RPC_E_CHANGED_MODE;
    }
    ++comState.initCount;
    return S_FALSE;
}

HRESULT CoInitialize(LPVOID reserved) {
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize() {
    if (comState.initCount > 0) {
        --comState.initCount;
    }
}

HRESULT CoGetApartmentType(APTTYPE* type, APTTYPEQUALIFIER* qualifier) {
    if (type == nullptr || qualifier == nullptr) {
        return E_INVALIDARG;
    }
    *qualifier = APTTYPEQUALIFIER_NONE;
    if (comState.initCount == 0) {
        *type = APTTYPE_CURRENT;
        return CO_E_NOTINITIALIZED;
    }
    *type = comState.model == COINIT_APARTMENTTHREADED ? APTTYPE_STA : APTTYPE_MTA;
    return S_OK;
}
