/*
 * Writes or removes what lets COM and the filter graph find a module's classes. Registering writes
 * the COM keys of every template first and then the filter-mapper entries; unregistering goes the
 * other way round, so a mapper failure leaves the classes creatable. Mapper hides which of two
 * mapper interfaces is in use, and RegisterFilters keeps COM initialised around its lifetime.
 * Nothing is rolled back: a failure returns at once and leaves the earlier steps in place.
 */
#include "platform/baseclasses/server_registration.h"

#include "platform/com/com_activation.h"
#include "platform/com/com_init.h"
#include "platform/com/com_ptr.h"
#include "platform/registry/registry.h"
#include "platform/sdk/filter_mapper.h"
#include "platform/win32/module_path.h"

#include <string>

namespace {

using WideString = std::basic_string<WCHAR>;

constexpr DWORD kPathChars = 260;

WideString ClassKey(REFCLSID clsid) {
    return WideString(WIDE("CLSID\\")) + GuidText(clsid);
}

LONG SetString(HKEY key, const WCHAR* name, const WCHAR* value) {
    // The registry counts bytes and expects the terminator to be included, so "Both" is stored as
    // 5 characters. A null name addresses the key's default value.
    const auto bytes =
        static_cast<DWORD>(sizeof(WCHAR) * (std::char_traits<WCHAR>::length(value) + 1));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes);
}

// Creates `path` with its default value.
LONG CreateKeyWithDefault(const WideString& path, const WCHAR* value, HKEY* opened) {
    // The key may be open even when this function fails, because setting the value comes after
    // creating it. Callers therefore close the key whenever the handle is set, whatever the
    // result.
    LONG result =
        RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, opened, nullptr);
    if (result == ERROR_SUCCESS) {
        result = SetString(*opened, nullptr, value);
    }
    return result;
}

// "CLSID\{...}" with the name, and its "InprocServer32" with the module file and the
// threading model.
HRESULT RegisterComServer(const CFactoryTemplate& entry, const WCHAR* modulePath) {
    HKEY classKey = nullptr;
    LONG result = CreateKeyWithDefault(ClassKey(*entry.clsid), entry.name, &classKey);
    if (classKey) {
        RegCloseKey(classKey);
    }
    if (result != ERROR_SUCCESS) {
        return HRESULT_FROM_WIN32(result);
    }
    HKEY serverKey = nullptr;
    result = CreateKeyWithDefault(ClassKey(*entry.clsid) + WIDE("\\InprocServer32"), modulePath,
                                  &serverKey);
    if (result == ERROR_SUCCESS) {
        // "Both" lets COM create the object directly in the caller's apartment, single-threaded or
        // multithreaded.
        result = SetString(serverKey, WIDE("ThreadingModel"), WIDE("Both"));
    }
    if (serverKey) {
        RegCloseKey(serverKey);
    }
    return result == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(result);
}

// Tells an absent entry from a real failure, so that unregistering something never registered
// succeeds.
bool IsNotFound(HRESULT hr) {
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

// The mapper, the newer interface first; the older one serves when it cannot be had.
struct Mapper {
    ComPtr<IFilterMapper2> mapper2;
    ComPtr<IFilterMapper> mapper;
    // The result of the last creation attempt. When it is a failure both pointers are null, so it
    // must be checked before Register or Unregister is called.
    HRESULT created = E_FAIL;

    Mapper() {
        created = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IFilterMapper2, reinterpret_cast<void**>(mapper2.Receive()));
        if (FAILED(created)) {
            created =
                CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IFilterMapper, reinterpret_cast<void**>(mapper.Receive()));
        }
    }

    HRESULT Unregister(REFCLSID clsid) {
        const HRESULT hr = mapper2 ? mapper2->UnregisterFilter(nullptr, nullptr, clsid)
                                   : mapper->UnregisterFilter(clsid);
        return IsNotFound(hr) ? S_OK : hr;
    }

    HRESULT Register(const AMOVIESETUP_FILTER& setup) {
        // Any earlier entry is removed first, so registering again does not build on old data. A
        // class without an entry passes, since Unregister turns not-found into S_OK.
        HRESULT hr = Unregister(*setup.clsID);
        if (FAILED(hr)) {
            return hr;
        }
        if (mapper2) {
            REGFILTER2 data{};
            // Version 1 selects the union member with cPins and rgPins, which takes the
            // AMOVIESETUP_PIN array as it is.
            data.dwVersion = 1;
            data.dwMerit = setup.dwMerit;
            data.cPins = setup.nPins;
            data.rgPins = setup.lpPin;
            hr = mapper2->RegisterFilter(*setup.clsID, setup.strName, nullptr, nullptr, nullptr,
                                         &data);
        } else {
            hr = RegisterWithOlderMapper(setup);
        }
        return IsNotFound(hr) ? S_OK : hr;
    }

    // The older interface has no call for a whole filter, so the filter, each pin and each media
    // type are registered one by one, parents first. Two pins with 1 and 3 types make 1 + 2 + 4 =
    // 7 calls. Both loop conditions test hr, so the first failure stops everything after it.
    HRESULT RegisterWithOlderMapper(const AMOVIESETUP_FILTER& setup) {
        HRESULT hr = mapper->RegisterFilter(*setup.clsID, setup.strName, setup.dwMerit);
        for (UINT p = 0; SUCCEEDED(hr) && p < setup.nPins; ++p) {
            const AMOVIESETUP_PIN& pin = setup.lpPin[p];
            hr = mapper->RegisterPin(*setup.clsID, pin.strName, pin.bRendered, pin.bOutput,
                                     pin.bZero, pin.bMany,
                                     pin.clsConnectsToFilter ? *pin.clsConnectsToFilter : GUID_NULL,
                                     pin.strConnectsToPin);
            for (UINT t = 0; SUCCEEDED(hr) && t < pin.nMediaTypes; ++t) {
                const auto& type = pin.lpMediaType[t];
                hr = mapper->RegisterPinType(*setup.clsID, pin.strName,
                                             type.clsMajorType ? *type.clsMajorType : GUID_NULL,
                                             type.clsMinorType ? *type.clsMinorType : GUID_NULL);
            }
        }
        return hr;
    }
};

// The filter-mapper side for every template with setup data; the first failure ends it.
HRESULT RegisterFilters(const CFactoryTemplate* templates, int count, bool registering) {
    // This fails when the thread is already in a single-threaded apartment. COM is usable then all
    // the same, so the work goes on and only the matching CoUninitialize is left out.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HRESULT hr = S_OK;
    {
        Mapper mapper;
        // A mapper that cannot be created fails the whole call, even when no template has setup
        // data.
        hr = mapper.created;
        for (int i = 0; SUCCEEDED(hr) && i < count; ++i) {
            const AMOVIESETUP_FILTER* setup = templates[i].setupFilter;
            if (!setup) {
                continue;
            }
            // Registering takes the class from the setup data, unregistering from the template, so
            // both must name the same CLSID for the entry to be found again.
            hr = registering ? mapper.Register(*setup) : mapper.Unregister(*templates[i].clsid);
        }
    }
    if (SUCCEEDED(init)) {
        CoUninitialize();
    }
    return hr;
}

} // namespace

HRESULT RegisterModuleServers(const CFactoryTemplate* templates, int count, HMODULE module,
                              bool registering) {
    WCHAR modulePath[kPathChars];
    const DWORD length = GetModuleFileNameW(module, modulePath, kPathChars);
    // A return equal to the buffer size means the path was cut off: 259 characters still fit with
    // their terminator, 260 do not. The check applies to unregistering too, though only
    // registering uses the path.
    if (length == 0 || length >= kPathChars) {
        return length == 0 ? HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
                           : HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    if (!registering) {
        const HRESULT hr = RegisterFilters(templates, count, false);
        if (FAILED(hr)) {
            return hr; // the COM keys stay
        }
        for (int i = 0; i < count; ++i) {
            // Deletes the InprocServer32 subkey along with the class key. The result is not
            // examined, so a class without a key does not stop the loop.
            RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey(*templates[i].clsid).c_str());
        }
        return S_OK;
    }
    for (int i = 0; i < count; ++i) {
        const HRESULT hr = RegisterComServer(templates[i], modulePath);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return RegisterFilters(templates, count, true);
}
