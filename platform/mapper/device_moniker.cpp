/*
 * Names one registry entry by category and instance, and turns it into a property bag or a live
 * object on demand. BindToObject gets the bag through BindToStorage, reads the class from it and
 * activates that class. The moniker itself holds just those two constant values, from which
 * DisplayName builds the text that GetDisplayName copies out and IsEqual compares.
 */
#include "platform/mapper/device_moniker.h"

#include "platform/com/com_activation.h"
#include "platform/com/com_ptr.h"
#include "platform/mapper/filter_entry.h"
#include "platform/mapper/registry_property_bag.h"
#include "platform/sdk/com_memory.h"
#include "platform/sdk/hresult.h"

#include <algorithm>
#include <new>

namespace {

constexpr DWORD MKSYS_NONE = 0;
constexpr std::u16string_view kDisplayPrefix = u"@device:sw:";

} // namespace

CDeviceMoniker::CDeviceMoniker(REFCLSID category, std::u16string instance)
    : CUnknown("device moniker", nullptr), category(category), instance(std::move(instance)) {}

HRESULT CDeviceMoniker::Create(REFCLSID category, std::u16string instance, IMoniker** moniker) {
    auto* created = new (std::nothrow) CDeviceMoniker(category, std::move(instance));
    if (created == nullptr) {
        return E_OUTOFMEMORY;
    }
    return created->NonDelegatingQueryInterface(IID_IMoniker, reinterpret_cast<void**>(moniker));
}

STDMETHODIMP CDeviceMoniker::NonDelegatingQueryInterface(REFIID iid, void** object) {
    // IMoniker derives from IPersistStream and that from IPersist, so one pointer serves all
    // three.
    if (IsEqualIID(iid, IID_IMoniker) || IsEqualIID(iid, IID_IPersistStream) ||
        IsEqualIID(iid, IID_IPersist)) {
        return GetInterface(static_cast<IMoniker*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

STDMETHODIMP CDeviceMoniker::GetClassID(CLSID* clsid) {
    if (clsid == nullptr) {
        return E_POINTER;
    }
    *clsid = CLSID_CDeviceMoniker;
    return S_OK;
}

STDMETHODIMP CDeviceMoniker::BindToObject(IBindCtx* context, IMoniker* left, REFIID iid,
                                          void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    ComPtr<IPropertyBag> bag;
    HRESULT hr =
        BindToStorage(context, left, IID_IPropertyBag, reinterpret_cast<void**>(bag.Receive()));
    if (FAILED(hr)) {
        return hr;
    }
    VARIANT text;
    VariantInit(&text);
    // The reader states the type it wants in vt; here it asks for a string.
    text.vt = VT_BSTR;
    hr = bag->Read(u"CLSID", &text, nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    CLSID clsid{};
    hr = CLSIDFromString(text.bstrVal, &clsid);
    // The string read belongs to this method, and freeing it before the parse result is tested
    // covers both outcomes.
    VariantClear(&text);
    if (FAILED(hr)) {
        return hr;
    }
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object);
}

STDMETHODIMP CDeviceMoniker::BindToStorage(IBindCtx*, IMoniker*, REFIID iid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (!IsEqualIID(iid, IID_IPropertyBag)) {
        return E_NOINTERFACE;
    }
    // Building the path allocates, and an exception must not cross a COM call.
    try {
        return CRegistryPropertyBag::Create(InstancePath(category, instance),
                                            reinterpret_cast<IPropertyBag**>(object));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

STDMETHODIMP CDeviceMoniker::IsEqual(IMoniker* other) {
    if (other == nullptr) {
        return E_INVALIDARG;
    }
    LPOLESTR otherName = nullptr;
    // A moniker that gives no name counts as different, not as an error.
    if (FAILED(other->GetDisplayName(nullptr, nullptr, &otherName))) {
        return S_FALSE;
    }
    bool same = false;
    try {
        // Going through the name lets another IMoniker implementation match too. The comparison is
        // exact, so instances that differ in letter case are not equal.
        same = DisplayName() == otherName;
    } catch (const std::bad_alloc&) {
        // DisplayName can throw after the other name was allocated, so this path has to free it as
        // well.
        CoTaskMemFree(otherName);
        return E_OUTOFMEMORY;
    }
    CoTaskMemFree(otherName);
    return same ? S_OK : S_FALSE;
}

STDMETHODIMP CDeviceMoniker::GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) {
    if (name == nullptr) {
        return E_POINTER;
    }
    *name = nullptr;
    try {
        const std::u16string text = DisplayName();
        // One unit more for the terminator: a text of 50 characters takes 51 units, 102 bytes.
        auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
        if (copy == nullptr) {
            return E_OUTOFMEMORY;
        }
        std::copy(text.begin(), text.end(), copy);
        copy[text.size()] = 0;
        *name = copy;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

STDMETHODIMP CDeviceMoniker::IsSystemMoniker(DWORD* kind) {
    if (kind == nullptr) {
        return E_POINTER;
    }
    *kind = MKSYS_NONE;
    // S_FALSE is a success code, so callers must compare with S_OK instead of using SUCCEEDED.
    return S_FALSE;
}

std::u16string CDeviceMoniker::DisplayName() const {
    return std::u16string(kDisplayPrefix) + GuidText(category) + u"\\" + instance;
}
