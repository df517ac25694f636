// The moniker of a filter registration (a device moniker, "@device:sw:{category}\instance"):
// BindToObject creates the filter from the registration's CLSID value through
// CoCreateInstance, BindToStorage gives the registration's property bag (FriendlyName,
// CLSID, Merit). The other moniker operations are not offered (E_NOTIMPL); IsEqual compares
// display names.
#pragma once

#include "platform/com/base_object.h"
#include "platform/sdk/moniker.h"

#include <string>

class CDeviceMoniker final : public CUnknown, public IMoniker {
public:
    // A new moniker referenced once into *moniker.
    [[nodiscard]] static HRESULT Create(REFCLSID category, std::u16string instance,
                                        IMoniker** moniker);

    DECLARE_IUNKNOWN
    // IID_IMoniker, IID_IPersistStream and IID_IPersist.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IPersist, IPersistStream
    STDMETHODIMP GetClassID(CLSID* clsid) override;
    STDMETHODIMP IsDirty() override { return S_FALSE; }
    STDMETHODIMP Load(IStream*) override { return E_NOTIMPL; }
    STDMETHODIMP Save(IStream*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

    // IMoniker
    STDMETHODIMP BindToObject(IBindCtx* context, IMoniker* left, REFIID iid,
                              void** object) override;
    STDMETHODIMP BindToStorage(IBindCtx* context, IMoniker* left, REFIID iid,
                               void** object) override;
    STDMETHODIMP Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP ComposeWith(IMoniker*, BOOL, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP Enum(BOOL, IEnumMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP IsEqual(IMoniker* other) override;
    STDMETHODIMP Hash(DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP IsRunning(IBindCtx*, IMoniker*, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) override { return E_NOTIMPL; }
    STDMETHODIMP Inverse(IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP CommonPrefixWith(IMoniker*, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP RelativePathTo(IMoniker*, IMoniker**) override { return E_NOTIMPL; }
    // A task-memory string (CoTaskMemFree).
    STDMETHODIMP GetDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR* name) override;
    STDMETHODIMP ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*, IMoniker**) override {
        return E_NOTIMPL;
    }
    // S_FALSE with MKSYS_NONE: not one of the system's moniker kinds.
    STDMETHODIMP IsSystemMoniker(DWORD* kind) override;

private:
    CDeviceMoniker(REFCLSID category, std::u16string instance);

    std::u16string DisplayName() const;

    const CLSID category;
    const std::u16string instance;
};
