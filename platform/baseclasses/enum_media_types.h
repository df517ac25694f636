// CEnumMediaTypes: IEnumMediaTypes over a pin's GetMediaType list. A change of the pin's
// media type version makes Next, Skip and Clone fail with VFW_E_ENUM_OUT_OF_SYNC until
// Reset.
#pragma once

#include "platform/com/simple_com_object.h"

#include "platform/com/com_ptr.h"
#include "platform/sdk/dshow_interfaces.h"

#include <atomic>

class CBasePin;

class CEnumMediaTypes final : public CSimpleComObject<IEnumMediaTypes, IID_IEnumMediaTypes> {
public:
    // A new enumerator at the first type, referenced once, holding a reference on `pin`
    // (that is, on its filter).
    [[nodiscard]] static HRESULT Create(CBasePin* pin, IEnumMediaTypes** enumerator);

    // Task-memory copies (CreateMediaType) the caller frees with DeleteMediaType; S_FALSE
    // when fewer than `count` remain. `fetched` may be null only when `count` is 1.
    STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    // S_FALSE when the list ends within `count`.
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumMediaTypes** enumerator) override;

private:
    explicit CEnumMediaTypes(CBasePin* pin);
    CEnumMediaTypes(const CEnumMediaTypes& other);
    ~CEnumMediaTypes() override;
    bool OutOfSync() const;

    CBasePin* const pin; // referenced for the enumerator's life
    // An enumerator is used by one thread at a time, as COM enumerators are.
    int position = 0;
    LONG version = 0;
};
