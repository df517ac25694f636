/*
 * Asks the system's filter mapper which registered filters accept a media type, and the registry
 * which module file serves a class. FiltersForInput walks the mapper's enumeration and pairs each
 * moniker with its friendly name, read from the moniker's property bag, without creating the
 * filter itself. InprocServerFile needs no COM object, only a registry key.
 */
#include "tools/render/filter_lookup.h"

#include "platform/com/com_activation.h"
#include "platform/sdk/property_bag.h"
#include "tools/cli/wide_text.h"
#include "tools/render/registry_reader.h"

namespace {

// Far more filters than any registry holds for one type.
constexpr int kMaxMatches = 1000;

// A missing name is not an error: the caller still lists the filter, with an empty name.
std::string FriendlyName(IMoniker* moniker) {
    ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                      reinterpret_cast<void**>(bag.Receive())))) {
        return {};
    }
    VARIANT value;
    // Must come before Read, so that VariantClear below has a valid variant to release even when
    // Read fails. The text is copied out before the clear frees the string.
    VariantInit(&value);
    std::string name;
    if (SUCCEEDED(bag->Read(WIDE("FriendlyName"), &value, nullptr)) && value.vt == VT_BSTR) {
        name = ToUtf8(value.bstrVal);
    }
    VariantClear(&value);
    return name;
}

} // namespace

// Results are appended; what the vector already holds stays. An empty enumeration still returns
// S_OK, so a caller has to look at the vector too.
HRESULT FiltersForInput(REFGUID majorType, REFGUID subtype, std::vector<RegisteredFilter>& found) {
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFilterMapper2, reinterpret_cast<void**>(mapper.Receive()));
    if (FAILED(hr)) {
        return hr;
    }
    const GUID types[] = {majorType, subtype};
    ComPtr<IEnumMoniker> matches;
    // The merit is a lower bound, and the + 1 leaves out filters registered at MERIT_DO_NOT_USE
    // itself. The 1 before types counts pairs of major type and subtype, not GUIDs.
    hr = mapper->EnumMatchingFilters(matches.Receive(), 0, FALSE, MERIT_DO_NOT_USE + 1, TRUE, 1,
                                     types, nullptr, nullptr, FALSE, FALSE, 0, nullptr, nullptr,
                                     nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    for (int i = 0; i < kMaxMatches; ++i) {
        ComPtr<IMoniker> moniker;
        ULONG fetched = 0;
        if (matches->Next(1, moniker.Receive(), &fetched) != S_OK || fetched != 1) {
            break;
        }
        RegisteredFilter filter;
        // The name is read before the moniker is moved away on the next line.
        filter.name = FriendlyName(moniker.Get());
        filter.moniker = std::move(moniker);
        found.push_back(std::move(filter));
    }
    return S_OK;
}

std::string InprocServerFile(REFCLSID clsid) {
    // The path is the key's default value, hence the empty value name.
    const std::optional<HostRegistryKey> key =
        HostRegistryKey::Open("CLSID\\" + GuidToText(clsid) + "\\InprocServer32");
    return key ? key->String("").value_or("") : std::string();
}
