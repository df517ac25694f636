/*
 * Makes a new device moniker from a stored location, reporting a failed creation as false.
 */
#include "platform/enum_monikers.h"

#ifndef _WIN32

#include "platform/device_moniker.h"

bool MonikerListTraits::Make(const MonikerLocation& location, IMoniker*& moniker) {
    return SUCCEEDED(CDeviceMoniker::Create(location.category, location.instance, &moniker));
}

#endif // _WIN32
