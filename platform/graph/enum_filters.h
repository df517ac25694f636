// CEnumFilters: IEnumFilters over a snapshot of a graph's filters, taken when the enumerator
// is made; the enumerator holds a reference on each of them.
#pragma once

#include "platform/com/simple_com_object.h"

#include "platform/com/com_ptr.h"
#include "platform/sdk/dshow_interfaces.h"

#include <atomic>
#include <vector>

class CEnumFilters final : public CSimpleComObject<IEnumFilters, IID_IEnumFilters> {
public:
    // A new enumerator at the first filter, referenced once.
    [[nodiscard]] static HRESULT Create(std::vector<ComPtr<IBaseFilter>> filters,
                                        IEnumFilters** enumerator);

    // Referenced filters; S_FALSE when fewer than `count` remain. `fetched` may be null only
    // when `count` is 1.
    STDMETHODIMP Next(ULONG count, IBaseFilter** filters, ULONG* fetched) override;
    // S_FALSE (position unchanged, as CEnumPins) when fewer than `count` remain.
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumFilters** enumerator) override;

private:
    explicit CEnumFilters(std::vector<ComPtr<IBaseFilter>> filters);
    ~CEnumFilters() override = default;

    const std::vector<ComPtr<IBaseFilter>> filters;
    std::size_t position = 0; // one thread at a time, as COM enumerators are used
};
