/*
 * Serves both filter mapper interfaces from one stateless object: each call checks its arguments,
 * builds a MapperFilter or a FilterRequest, and runs a callback on the registry tree.
 * Registrations go through UpdateRegistry, searches through ReadRegistry, and the registry status
 * is turned into an HRESULT on the way out. The older interface builds a registration in steps, so
 * its calls have an order: RegisterFilter, then RegisterPin, then RegisterPinType, each needing
 * what the one before it stored. Both EnumMatchingFilters methods share the same search and differ
 * in how they fill the request and wrap the matches.
 */
#include "platform/mapper/filter_mapper_object.h"

#include "platform/mapper/device_moniker.h"
#include "platform/mapper/enum_monikers.h"
#include "platform/mapper/enum_reg_filters.h"
#include "platform/mapper/filter_match.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "platform/sdk/hresult.h"

#include <algorithm>
#include <functional>
#include <new>

namespace {

// Carries a registry status into COM form: ERROR_FILE_NOT_FOUND (2), for example, becomes
// 0x80070002.
HRESULT Result(LONG status) {
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

// Runs a method body and turns std::bad_alloc into E_OUTOFMEMORY, since callers of a COM method
// expect a result code and not a C++ exception. The body's own HRESULT passes through unchanged.
template <typename Body>
HRESULT Guarded(Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Walks from HKEY_CLASSES_ROOT one component at a time, adding whatever is absent, and returns the
// last key. Whether a key was new does not matter to the callers, so `created` is ignored. The
// reference points into `tree` and must not outlive the update callback.
RegistryKey& MakeKey(RegistryTree& tree, const RegistryPath& path) {
    RegistryKey* key = &tree.Root(RegistryRoot::ClassesRoot);
    bool created = false;
    for (const std::u16string& component : path) {
        key = &key->AddSubKey(component, created);
    }
    return *key;
}

HRESULT StoreRegistration(REFCLSID category, std::u16string_view instance,
                          const MapperFilter& filter) {
    // Creating the path and writing the entry happen in one update, so a reader does not meet a
    // key without its entry.
    return Result(UpdateRegistry([&](RegistryTree& tree, bool& changed) -> LONG {
        WriteFilterEntry(MakeKey(tree, InstancePath(category, instance)), filter);
        changed = true;
        return ERROR_SUCCESS;
    }));
}

HRESULT RemoveRegistration(REFCLSID category, std::u16string_view instance) {
    RegistryPath path = InstancePath(category, instance);
    // The last component is the instance key to remove and the rest names its parent. The name has
    // to be taken before pop_back destroys it.
    const std::u16string name = std::move(path.back());
    path.pop_back();
    return Result(UpdateRegistry([&](RegistryTree& tree, bool& changed) -> LONG {
        RegistryKey* instances = tree.Find(RegistryRoot::ClassesRoot, path);
        // A missing category key and a missing instance are reported alike, as
        // ERROR_FILE_NOT_FOUND, and leave `changed` false.
        changed = instances != nullptr && instances->RemoveSubKey(name);
        return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    }));
}

// Applies `change` to the legacy-category registration of `filter`, which must exist.
HRESULT ChangeLegacyRegistration(REFCLSID filter,
                                 const std::function<LONG(MapperFilter&)>& change) {
    // This is the place where the older RegisterFilter files its entry, so both must build the
    // path in the same way.
    const RegistryPath path = InstancePath(CLSID_LegacyAmFilterCategory, GuidText(filter));
    return Result(UpdateRegistry([&](RegistryTree& tree, bool& changed) -> LONG {
        RegistryKey* key = tree.Find(RegistryRoot::ClassesRoot, path);
        // `change` works on a decoded copy. The copy is written back only after it succeeds, so a
        // refused change leaves the stored entry as it was, and reading and writing within one
        // update keeps another change from slipping in between.
        MapperFilter entry;
        if (key == nullptr || !ReadFilterEntry(*key, entry)) {
            return ERROR_FILE_NOT_FOUND;
        }
        const LONG status = change(entry);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        WriteFilterEntry(*key, entry);
        changed = true;
        return ERROR_SUCCESS;
    }));
}

// Gives the first pin whose name matches under the registry's name comparison, or end() when there
// is none. The iterator is valid only until `filter.pins` is next resized.
std::vector<MapperPin>::iterator FindPin(MapperFilter& filter, std::u16string_view name) {
    return std::find_if(filter.pins.begin(), filter.pins.end(), [name](const MapperPin& pin) {
        return RegistryNamesEqual(pin.name, name);
    });
}

// Fills `matches` inside the read callback. The FilterMatch objects own their names and filters,
// so they can be used after the tree is released.
HRESULT Search(const FilterRequest& request, std::vector<FilterMatch>& matches) {
    return Result(ReadRegistry([&](const RegistryTree& tree) -> LONG {
        matches = FindMatchingFilters(tree, request);
        return ERROR_SUCCESS;
    }));
}

// The registration's instance name: given, or the filter's CLSID in braces.
HRESULT InstanceName(LPCOLESTR instance, REFCLSID filter, std::u16string& name) {
    // Only a null pointer selects the CLSID text; an empty string counts as a given name and has
    // to pass the check below.
    name = instance != nullptr ? std::u16string(instance) : GuidText(filter);
    return IsStorableKeyName(name) ? S_OK : E_INVALIDARG;
}

} // namespace

CFilterMapper::CFilterMapper(LPUNKNOWN outer) : CUnknown("filter mapper", outer) {}

// `phr` is written only when allocation fails, so a caller must initialise it. The non-delegating
// IUnknown is returned because an aggregating outer object needs an interface that controls this
// object's own lifetime.
IUnknown* CFilterMapper::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    auto* mapper = new (std::nothrow) CFilterMapper(outer);
    if (mapper == nullptr) {
        if (phr != nullptr) {
            *phr = E_OUTOFMEMORY;
        }
        return nullptr;
    }
    return mapper->NonDelegatingUnknown();
}

STDMETHODIMP CFilterMapper::NonDelegatingQueryInterface(REFIID iid, void** object) {
    // Each interface has its own vtable pointer within the object, so the cast has to pick the
    // right base before the pointer leaves as void.
    if (IsEqualIID(iid, IID_IFilterMapper2)) {
        return GetInterface(static_cast<IFilterMapper2*>(this), object);
    }
    if (IsEqualIID(iid, IID_IFilterMapper)) {
        return GetInterface(static_cast<IFilterMapper*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

STDMETHODIMP CFilterMapper::CreateCategory(REFCLSID category, DWORD merit, LPCWSTR description) {
    return Guarded([&] {
        // A category is stored in the same form as a filter without pins, which lets
        // SearchedCategories read it back with ReadFilterEntry. A null description is stored as an
        // empty name.
        const MapperFilter entry{category, description ? description : u"", merit, {}};
        return StoreRegistration(CLSID_ActiveMovieCategories, GuidText(category), entry);
    });
}

STDMETHODIMP CFilterMapper::UnregisterFilter(const CLSID* category, LPCOLESTR instance,
                                             REFCLSID filter) {
    return Guarded([&] {
        std::u16string name;
        // Resolves the instance by the same rule as RegisterFilter, so passing the same category,
        // instance and CLSID to both reaches the same key.
        const HRESULT hr = InstanceName(instance, filter, name);
        if (FAILED(hr)) {
            return hr;
        }
        return RemoveRegistration(category ? *category : CLSID_LegacyAmFilterCategory, name);
    });
}

STDMETHODIMP CFilterMapper::RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** moniker,
                                           const CLSID* category, LPCOLESTR instance,
                                           const REGFILTER2* data) {
    // Cleared before the first return, so a failing call does not leave a stale pointer with the
    // caller.
    if (moniker != nullptr) {
        *moniker = nullptr;
    }
    if (name == nullptr || data == nullptr) {
        return E_POINTER;
    }
    return Guarded([&] {
        MapperFilter entry;
        std::u16string instanceName;
        // The steps form a chain in which a failure skips the rest. The data and the instance name
        // are both checked before StoreRegistration, so a rejected call leaves the registry
        // untouched.
        HRESULT hr = FilterFromRegistration(filter, name, *data, entry);
        if (SUCCEEDED(hr)) {
            hr = InstanceName(instance, filter, instanceName);
        }
        const CLSID& place = category ? *category : CLSID_LegacyAmFilterCategory;
        if (SUCCEEDED(hr)) {
            hr = StoreRegistration(place, instanceName, entry);
        }
        // The moniker is made after the entry is stored. If creating it fails, the caller gets
        // that error but the registration remains.
        if (SUCCEEDED(hr) && moniker != nullptr) {
            hr = CDeviceMoniker::Create(place, instanceName, moniker);
        }
        return hr;
    });
}

STDMETHODIMP CFilterMapper::EnumMatchingFilters(
    IEnumMoniker** enumerator, DWORD, BOOL exactMatch, DWORD merit, BOOL inputNeeded,
    DWORD inputTypeCount, const GUID* inputTypes, const REGPINMEDIUM* inputMedium,
    const CLSID* inputPinCategory, BOOL render, BOOL outputNeeded, DWORD outputTypeCount,
    const GUID* outputTypes, const REGPINMEDIUM* outputMedium, const CLSID* outputPinCategory) {
    if (enumerator == nullptr) {
        return E_POINTER;
    }
    *enumerator = nullptr;
    // A null type array is accepted only with a count of zero, because the spans built below would
    // otherwise cover memory that is not there.
    if ((inputTypeCount > 0 && inputTypes == nullptr) ||
        (outputTypeCount > 0 && outputTypes == nullptr)) {
        return E_POINTER;
    }
    return Guarded([&] {
        FilterRequest request;
        request.exactMatch = exactMatch != FALSE;
        request.minimumMerit = merit;
        // The count is in pairs, so 3 types mean 6 GUIDs. Widening to size_t before doubling
        // matters where it has 64 bits: a count of 0x80000000 doubled as a DWORD would wrap to 0.
        // The span only views the caller's array, which is enough because the search ends before
        // this call returns.
        request.input = {inputNeeded != FALSE,
                         {inputTypes, std::size_t{inputTypeCount} * 2},
                         inputMedium,
                         inputPinCategory,
                         render != FALSE};
        // The final false is `rendered`: this interface takes a render condition for the input
        // side only.
        request.output = {outputNeeded != FALSE,
                          {outputTypes, std::size_t{outputTypeCount} * 2},
                          outputMedium,
                          outputPinCategory,
                          false};
        std::vector<FilterMatch> matches;
        const HRESULT hr = Search(request, matches);
        if (FAILED(hr)) {
            return hr;
        }
        // A moniker needs only the place of a registration, so the decoded filter is dropped here.
        // The order of `matches`, best merit first, carries over to the enumerator.
        std::vector<MonikerLocation> locations;
        for (FilterMatch& match : matches) {
            locations.push_back({match.category, std::move(match.instance)});
        }
        return CEnumMonikers::Create(std::move(locations), enumerator);
    });
}

STDMETHODIMP CFilterMapper::RegisterFilter(CLSID filter, LPCWSTR name, DWORD merit) {
    if (name == nullptr) {
        return E_POINTER;
    }
    return Guarded([&] {
        const RegistryPath path = InstancePath(CLSID_LegacyAmFilterCategory, GuidText(filter));
        return Result(UpdateRegistry([&](RegistryTree& tree, bool& changed) -> LONG {
            RegistryKey& key = MakeKey(tree, path);
            MapperFilter entry;
            // When nothing readable is stored, the entry is reset so that fields from a partial
            // read cannot survive. Otherwise it keeps its pins, and only the three fields set
            // below are replaced.
            if (!ReadFilterEntry(key, entry)) {
                entry = MapperFilter{};
            }
            entry.clsid = filter;
            entry.name = name;
            entry.merit = merit;
            WriteFilterEntry(key, entry);
            changed = true;
            return ERROR_SUCCESS;
        }));
    });
}

STDMETHODIMP CFilterMapper::RegisterFilterInstance(CLSID, LPCWSTR, CLSID*) {
    return E_NOTIMPL;
}

STDMETHODIMP CFilterMapper::RegisterPin(CLSID filter, LPCWSTR name, BOOL rendered, BOOL output,
                                        BOOL zero, BOOL many, CLSID connectsToFilter,
                                        LPCWSTR connectsToPin) {
    if (name == nullptr) {
        return E_POINTER;
    }
    return Guarded([&] {
        // The new pin starts without types, and one without types matches no request, so
        // RegisterPinType has to follow. Registering a pin again replaces it whole and drops the
        // types it had.
        MapperPin pin;
        pin.name = name;
        pin.rendered = rendered != FALSE;
        pin.output = output != FALSE;
        pin.zero = zero != FALSE;
        pin.many = many != FALSE;
        pin.connectsToFilter = connectsToFilter;
        // Null means that no connected pin is named, and the field keeps its initial state.
        if (connectsToPin != nullptr) {
            pin.connectsToPin = std::u16string(connectsToPin);
        }
        return ChangeLegacyRegistration(filter, [&](MapperFilter& entry) -> LONG {
            const auto existing = FindPin(entry, pin.name);
            if (existing != entry.pins.end()) {
                *existing = pin;
                return ERROR_SUCCESS;
            }
            // Checked after the search for an existing pin, so a pin can still be replaced when
            // the list is full. The caller sees this status as 0x80070057, which is E_INVALIDARG.
            if (entry.pins.size() >= kMaxMapperListLength) {
                return ERROR_INVALID_PARAMETER;
            }
            entry.pins.push_back(pin);
            return ERROR_SUCCESS;
        });
    });
}

STDMETHODIMP CFilterMapper::RegisterPinType(CLSID filter, LPCWSTR pinName, CLSID majorType,
                                            CLSID subType) {
    if (pinName == nullptr) {
        return E_POINTER;
    }
    return Guarded([&] {
        return ChangeLegacyRegistration(filter, [&](MapperFilter& entry) -> LONG {
            const auto pin = FindPin(entry, pinName);
            if (pin == entry.pins.end()) {
                return ERROR_FILE_NOT_FOUND;
            }
            if (pin->types.size() >= kMaxMapperListLength) {
                return ERROR_INVALID_PARAMETER;
            }
            // The pair is appended without looking for an equal one. A GUID_NULL stored here acts
            // as a wildcard in searches that are not exact.
            pin->types.push_back({majorType, subType});
            return ERROR_SUCCESS;
        });
    });
}

STDMETHODIMP CFilterMapper::UnregisterFilter(CLSID filter) {
    // Removes the whole entry, pins and types included, from the place the older RegisterFilter
    // uses.
    return Guarded(
        [&] { return RemoveRegistration(CLSID_LegacyAmFilterCategory, GuidText(filter)); });
}

STDMETHODIMP CFilterMapper::UnregisterFilterInstance(CLSID) {
    return E_NOTIMPL;
}

STDMETHODIMP CFilterMapper::UnregisterPin(CLSID filter, LPCWSTR name) {
    if (name == nullptr) {
        return E_POINTER;
    }
    return Guarded([&] {
        return ChangeLegacyRegistration(filter, [&](MapperFilter& entry) -> LONG {
            const auto pin = FindPin(entry, name);
            if (pin == entry.pins.end()) {
                return ERROR_FILE_NOT_FOUND;
            }
            // The pin's types are part of it and go with it; the other pins keep their order.
            entry.pins.erase(pin);
            return ERROR_SUCCESS;
        });
    });
}

STDMETHODIMP CFilterMapper::EnumMatchingFilters(IEnumRegFilters** enumerator, DWORD merit,
                                                BOOL inputNeeded, CLSID inputMajor, CLSID inputSub,
                                                BOOL render, BOOL outputNeeded, CLSID outputMajor,
                                                CLSID outputSub) {
    if (enumerator == nullptr) {
        return E_POINTER;
    }
    *enumerator = nullptr;
    return Guarded([&] {
        // This interface asks for exactly one pair per side, where GUID_NULL stands for anything.
        // The request only views these arrays, so they have to stay in scope until Search returns.
        const GUID inputTypes[] = {inputMajor, inputSub};
        const GUID outputTypes[] = {outputMajor, outputSub};
        FilterRequest request;
        request.minimumMerit = merit;
        // The null medium and category place no condition on the pin, and `exactMatch` keeps its
        // default of false, so wildcards in registered types count.
        request.input = {inputNeeded != FALSE, inputTypes, nullptr, nullptr, render != FALSE};
        request.output = {outputNeeded != FALSE, outputTypes, nullptr, nullptr, false};
        std::vector<FilterMatch> matches;
        const HRESULT hr = Search(request, matches);
        if (FAILED(hr)) {
            return hr;
        }
        std::vector<RegFilterEntry> filters;
        for (FilterMatch& match : matches) {
            // Unlike the moniker form, this enumerator reports the filter itself, so the CLSID and
            // name are taken and the storage place is dropped.
            filters.push_back({match.filter.clsid, std::move(match.filter.name)});
        }
        return CEnumRegFilters::Create(std::move(filters), enumerator);
    });
}
