// CClassFactory: the IClassFactory of one factory template, and the module-wide server lock
// count that DllCanUnloadNow weighs with the live-object count.
#pragma once

#include "platform/com/base_object.h"
#include "platform/com/factory_template.h"

#include <atomic>

class CClassFactory final : public IClassFactory, public CBaseObject {
public:
    explicit CClassFactory(const CFactoryTemplate* factoryTemplate);

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // E_POINTER for a null out-parameter; an outer unknown only with IID_IUnknown.
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    STDMETHODIMP LockServer(BOOL lock) override;

    static LONG ServerLocks() { return serverLocks; }

private:
    ~CClassFactory() override = default;

    const CFactoryTemplate* const factoryTemplate;
    std::atomic<ULONG> references{0};
    static inline std::atomic<LONG> serverLocks{0};
};
