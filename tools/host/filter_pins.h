// The pins of a filter as a host sees them: by direction, with their names and the media
// type each offers first.
#pragma once

#include "platform/baseclasses/media_type.h"
#include "platform/com/com_ptr.h"
#include "platform/sdk/dshow_interfaces.h"

#include <string>
#include <vector>

std::vector<ComPtr<IPin>> FilterPins(IBaseFilter* filter, PIN_DIRECTION direction);
std::string PinName(IPin* pin);
// The first type the pin offers; false when it offers none.
[[nodiscard]] bool PreferredMediaType(IPin* pin, CMediaType& type);
