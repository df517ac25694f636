// CEnumPins: IEnumPins over a filter's GetPinCount / GetPin. The pin count is taken when the
// enumerator is made or reset; a change of the filter's pin version makes Next, Skip and
// Clone fail with VFW_E_ENUM_OUT_OF_SYNC until Reset.
#pragma once

#include "platform/com/simple_com_object.h"

#include "platform/com/com_ptr.h"
#include "platform/sdk/dshow_interfaces.h"

#include <atomic>

class CBaseFilter;

class CEnumPins final : public CSimpleComObject<IEnumPins, IID_IEnumPins> {
public:
    // A new enumerator at the first pin, referenced once, holding a reference on `filter`.
    [[nodiscard]] static HRESULT Create(CBaseFilter* filter, IEnumPins** enumerator);

    // Referenced pins; S_FALSE when fewer than `count` remain. `fetched` may be null only
    // when `count` is 1.
    STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override;
    // S_FALSE (position unchanged) when fewer than `count` remain.
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumPins** enumerator) override;

private:
    explicit CEnumPins(CBaseFilter* filter);
    CEnumPins(const CEnumPins& other);
    ~CEnumPins() override;
    bool OutOfSync() const;

    CBaseFilter* const filter; // referenced for the enumerator's life
    // An enumerator is used by one thread at a time, as COM enumerators are.
    int position = 0;
    int pinCount = 0;
    LONG version = 0;
};
