// The media types a pin offers, as copies the test owns.
#pragma once

#include "platform/baseclasses/media_type.h"
#include "platform/sdk/dshow_interfaces.h"

#include <vector>

// Every type `pin` enumerates, in its order; fails the test when the pin cannot enumerate them
// or offers more than a splitter's pin would.
std::vector<CMediaType> OfferedMediaTypes(IPin* pin);
