// Registration of the module: the FLV byte-stream entries (check bytes and source filter),
// the COM server keys and the filter-mapper entry, and their removal.
#pragma once

#include "platform/hresult.h"

HRESULT RegisterFlvSplitter();
HRESULT UnregisterFlvSplitter();
