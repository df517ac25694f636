// CFilterMapper: the system's filter mapper (CLSID_FilterMapper2 and CLSID_FilterMapper),
// one object answering IFilterMapper2 and the older IFilterMapper over the same store, the
// registry (filter_entry.h describes the entries). Every call reads or changes the
// registry at once, each as one atomic change of the registry file; the object itself
// holds nothing, so any thread may use it.
//
// Results: registry failures come back as HRESULT_FROM_WIN32 of the registry error; a
// missing registration is HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
#pragma once

#include "platform/com/base_object.h"
#include "platform/sdk/filter_mapper.h"

class CFilterMapper final : public CUnknown, public IFilterMapper2, public IFilterMapper {
public:
    // The creation function of both class identifiers.
    static IUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* phr);

    DECLARE_IUNKNOWN
    // IID_IFilterMapper2 and IID_IFilterMapper.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IFilterMapper2. CreateCategory records a category (FriendlyName, CLSID, Merit) under
    // CLSID_ActiveMovieCategories, which the search then covers. RegisterFilter replaces
    // any registration at the same place (null category: the legacy filter category; null
    // instance: the filter's CLSID in braces) and gives its moniker when asked.
    // EnumMatchingFilters: see filter_match.h; `flags` is reserved.
    STDMETHODIMP CreateCategory(REFCLSID category, DWORD merit, LPCWSTR description) override;
    STDMETHODIMP UnregisterFilter(const CLSID* category, LPCOLESTR instance,
                                  REFCLSID filter) override;
    STDMETHODIMP RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** moniker,
                                const CLSID* category, LPCOLESTR instance,
                                const REGFILTER2* data) override;
    STDMETHODIMP EnumMatchingFilters(IEnumMoniker** enumerator, DWORD flags, BOOL exactMatch,
                                     DWORD merit, BOOL inputNeeded, DWORD inputTypeCount,
                                     const GUID* inputTypes, const REGPINMEDIUM* inputMedium,
                                     const CLSID* inputPinCategory, BOOL render, BOOL outputNeeded,
                                     DWORD outputTypeCount, const GUID* outputTypes,
                                     const REGPINMEDIUM* outputMedium,
                                     const CLSID* outputPinCategory) override;

    // IFilterMapper, on the legacy filter category with the CLSID as instance name.
    // RegisterFilter keeps the pins of an earlier registration; RegisterPin replaces a pin
    // of the same name; pin names compare case-insensitively. Filter instances (media
    // resources) are not offered (E_NOTIMPL).
    STDMETHODIMP RegisterFilter(CLSID filter, LPCWSTR name, DWORD merit) override;
    STDMETHODIMP RegisterFilterInstance(CLSID filter, LPCWSTR name, CLSID* instance) override;
    STDMETHODIMP RegisterPin(CLSID filter, LPCWSTR name, BOOL rendered, BOOL output, BOOL zero,
                             BOOL many, CLSID connectsToFilter, LPCWSTR connectsToPin) override;
    STDMETHODIMP RegisterPinType(CLSID filter, LPCWSTR pinName, CLSID majorType,
                                 CLSID subType) override;
    STDMETHODIMP UnregisterFilter(CLSID filter) override;
    STDMETHODIMP UnregisterFilterInstance(CLSID instance) override;
    STDMETHODIMP UnregisterPin(CLSID filter, LPCWSTR name) override;
    STDMETHODIMP EnumMatchingFilters(IEnumRegFilters** enumerator, DWORD merit, BOOL inputNeeded,
                                     CLSID inputMajor, CLSID inputSub, BOOL render,
                                     BOOL outputNeeded, CLSID outputMajor,
                                     CLSID outputSub) override;

private:
    explicit CFilterMapper(LPUNKNOWN outer);
};
