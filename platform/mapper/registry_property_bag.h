// The property bag of a registry key: Read gives the key's values as the registry holds
// them at that moment (REG_SZ as VT_BSTR, REG_DWORD as VT_I4 or, when asked, VT_UI4). A
// missing key or value gives HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); a type that cannot
// be given as asked, DISP_E_TYPEMISMATCH. Write is not offered.
#pragma once

#include "platform/com/base_object.h"
#include "platform/registry/registry_tree.h"
#include "platform/sdk/property_bag.h"

class CRegistryPropertyBag final : public CUnknown, public IPropertyBag {
public:
    // A new bag over HKEY_CLASSES_ROOT\`path`, referenced once into *bag.
    [[nodiscard]] static HRESULT Create(RegistryPath path, IPropertyBag** bag);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

    STDMETHODIMP Read(LPCOLESTR name, VARIANT* value, IErrorLog* errorLog) override;
    STDMETHODIMP Write(LPCOLESTR name, VARIANT* value) override;

private:
    explicit CRegistryPropertyBag(RegistryPath path);

    const RegistryPath path;
};
