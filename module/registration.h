// Registration of the module: the FLV byte-stream entries (check bytes and source filter),
// the COM server keys and the filter-mapper entry, and their removal.
#pragma once

#include "platform/sdk/hresult.h"

HRESULT RegisterFlvSplitter();
HRESULT UnregisterFlvSplitter();
