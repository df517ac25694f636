/*
 * Presents the values of one registry key as a read-only property bag. The object holds only the
 * key's path; every Read looks the key up afresh, finds the value and has ToVariant convert it
 * while the tree is still available. A lookup failure and a conversion failure travel separately
 * and are merged into one HRESULT at the end.
 */
#include "platform/mapper/registry_property_bag.h"

#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "platform/sdk/hresult.h"

#include <cstring>
#include <new>

namespace {

// On entry `value.vt` is the type the caller wants, with VT_EMPTY meaning whatever fits. The
// variant is written only on success, so after an error it still holds what the caller put there.
HRESULT ToVariant(const RegistryValue& stored, VARIANT& value) {
    const VARTYPE asked = value.vt;
    std::u16string text;
    if (StringFromValue(stored, text)) {
        if (asked != VT_EMPTY && asked != VT_BSTR) {
            return DISP_E_TYPEMISMATCH;
        }
        // The string is a fresh allocation that passes to the caller, who releases it with
        // VariantClear or SysFreeString. SysAllocString stops at the first zero character.
        BSTR string = SysAllocString(text.c_str());
        if (string == nullptr) {
            return E_OUTOFMEMORY;
        }
        value.vt = VT_BSTR;
        value.bstrVal = string;
        return S_OK;
    }
    // The size test keeps the copy below within the stored bytes; a REG_DWORD of any other length
    // ends as a type mismatch.
    if (stored.type == REG_DWORD && stored.data.size() == sizeof(DWORD)) {
        if (asked != VT_EMPTY && asked != VT_I4 && asked != VT_UI4) {
            return DISP_E_TYPEMISMATCH;
        }
        DWORD number = 0;
        std::memcpy(&number, stored.data.data(), sizeof number); // little-endian, as stored
        // VT_EMPTY yields VT_I4. The signed and unsigned members share storage, so a stored
        // 0xFFFFFFFF reads as -1 through VT_I4 and as 4294967295 through VT_UI4.
        value.vt = asked == VT_UI4 ? VT_UI4 : VT_I4;
        value.ulVal = number;
        return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

} // namespace

CRegistryPropertyBag::CRegistryPropertyBag(RegistryPath path)
    : CUnknown("registry property bag", nullptr), path(std::move(path)) {}

HRESULT CRegistryPropertyBag::Create(RegistryPath path, IPropertyBag** bag) {
    auto* created = new (std::nothrow) CRegistryPropertyBag(std::move(path));
    if (created == nullptr) {
        return E_OUTOFMEMORY;
    }
    return created->NonDelegatingQueryInterface(IID_IPropertyBag, reinterpret_cast<void**>(bag));
}

STDMETHODIMP CRegistryPropertyBag::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (IsEqualIID(iid, IID_IPropertyBag)) {
        return GetInterface(static_cast<IPropertyBag*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

STDMETHODIMP CRegistryPropertyBag::Read(LPCOLESTR name, VARIANT* value, IErrorLog*) {
    if (name == nullptr || value == nullptr) {
        return E_POINTER;
    }
    // `hr` carries the outcome of the conversion, while the callback's status says only whether
    // the value was found. Returning DISP_E_TYPEMISMATCH as the status would send an HRESULT
    // through HRESULT_FROM_WIN32.
    HRESULT hr = S_OK;
    const LONG status = ReadRegistry([&](const RegistryTree& tree) -> LONG {
        const RegistryKey* key = tree.Find(RegistryRoot::ClassesRoot, path);
        const RegistryValue* stored = key ? key->FindValue(name) : nullptr;
        if (stored == nullptr) {
            return ERROR_FILE_NOT_FOUND;
        }
        // Converted inside the callback because `stored` points into the tree, which is available
        // only there.
        hr = ToVariant(*stored, *value);
        return ERROR_SUCCESS;
    });
    return status == ERROR_SUCCESS ? hr : HRESULT_FROM_WIN32(status);
}

STDMETHODIMP CRegistryPropertyBag::Write(LPCOLESTR, VARIANT*) {
    return E_NOTIMPL;
}
