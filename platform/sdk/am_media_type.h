// AM_MEDIA_TYPE: the media type structure of the DirectShow interfaces, with its published
// layout.
#pragma once

#include "platform/sdk/guid.h"
#include "platform/sdk/unknown.h"

#ifdef _WIN32
#include <strmif.h>
#else
struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    BYTE* pbFormat;
};
#endif

static_assert(sizeof(AM_MEDIA_TYPE) == 72 + 2 * sizeof(void*));
