// CSimpleComObject: the IUnknown of a small COM object that implements one interface and
// counts its own references (no aggregation): QueryInterface for IUnknown and that
// interface, and destruction with the last Release. A new object, or a copy of one, starts
// with one reference, which its creator hands out.
#pragma once

#include "platform/sdk/unknown.h"

#include <atomic>

template <typename Interface, const IID& InterfaceId>
class CSimpleComObject : public Interface {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (!object) {
            return E_POINTER;
        }
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, InterfaceId)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG count = --references;
        if (count == 0) {
            delete this;
        }
        return count;
    }

protected:
    CSimpleComObject() = default;
    CSimpleComObject(const CSimpleComObject&) : Interface() {}
    CSimpleComObject& operator=(const CSimpleComObject&) = delete;
    virtual ~CSimpleComObject() = default;

private:
    std::atomic<ULONG> references{1};
};
