/*
 * Reduces the moniker creation's HRESULT to the success flag the list enumerator expects.
 */
#include "platform/mapper/enum_monikers.h"

#include "platform/mapper/device_moniker.h"

bool MonikerListTraits::Make(const MonikerLocation& location, IMoniker*& moniker) {
    return SUCCEEDED(CDeviceMoniker::Create(location.category, location.instance, &moniker));
}
