/*
 * Wraps the COM enumeration of a filter's pins and media types for host code, turning failures
 * into an empty list, a "?" or false. References and memory that the calls hand over are released
 * here, so callers have nothing to free.
 */
#include "tools/host/filter_pins.h"

#include "tools/cli/wide_text.h"

namespace {

// A filter has a handful of pins; the bound keeps a misbehaving enumerator from looping.
constexpr int kMaxPins = 256;

} // namespace

std::vector<ComPtr<IPin>> FilterPins(IBaseFilter* filter, PIN_DIRECTION direction) {
    std::vector<ComPtr<IPin>> pins;
    ComPtr<IEnumPins> pinEnum;
    if (FAILED(filter->EnumPins(pinEnum.Receive()))) {
        return pins;
    }
    for (int i = 0; i < kMaxPins; ++i) {
        ComPtr<IPin> pin;
        ULONG fetched = 0;
        if (pinEnum->Next(1, pin.Receive(), &fetched) != S_OK || fetched != 1) {
            break;
        }
        PIN_DIRECTION pinDirection = PINDIR_INPUT;
        // A pin that cannot tell its direction is left out.
        if (SUCCEEDED(pin->QueryDirection(&pinDirection)) && pinDirection == direction) {
            pins.push_back(std::move(pin));
        }
    }
    return pins;
}

std::string PinName(IPin* pin) {
    PIN_INFO info{};
    if (FAILED(pin->QueryPinInfo(&info))) {
        return "?";
    }
    // QueryPinInfo adds a reference to the filter it returns, which would leak if not released.
    if (info.pFilter) {
        info.pFilter->Release();
    }
    // Ensures the name ends even if the pin filled the whole array.
    info.achName[MAX_PIN_NAME - 1] = 0;
    return ToUtf8(info.achName);
}

bool PreferredMediaType(IPin* pin, CMediaType& type) {
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(types.Receive()))) {
        return false;
    }
    AM_MEDIA_TYPE* first = nullptr;
    ULONG fetched = 0;
    if (types->Next(1, &first, &fetched) != S_OK || fetched != 1 || !first) {
        return false;
    }
    // `type` takes its own copy, so the enumerator's block is freed whether or not the copy
    // worked.
    const HRESULT hr = type.Set(*first);
    DeleteMediaType(first);
    return SUCCEEDED(hr);
}
