// The private control interfaces: single stores that the discovery, routing, seeking and
// demux code read.
#include "splitter/base_splitter.h"

#include "platform/sdk/reference_time_units.h"

// A nonzero value is used up by the first timed packet that RoutePacket handles: it is passed to
// the segment rebasing and then set back to 0.
STDMETHODIMP CBaseSplitter::SetSeekingProperty(LONG value) {
    keyframeSeek = value;
    return S_OK;
}

STDMETHODIMP CBaseSplitter::SetParameter(LONG id, LONG* value) {
    // Tested before the pointer, so an unknown id succeeds and changes nothing, even with a null
    // value.
    if (id != kBackdoorAvcAnnexB && id != kBackdoorHevcAnnexB && id != kBackdoorQueueTimeBoundMs) {
        return S_OK;
    }
    if (!value) {
        return E_POINTER;
    }
    if (id == kBackdoorQueueTimeBoundMs) {
        if (*value < 0) {
            return E_INVALIDARG;
        }
        // 500 ms becomes 5,000,000 units of 100 ns; 0 switches off the time tests in DecideFlow
        // and LevelOf.
        queueTimeBound = static_cast<REFERENCE_TIME>(*value) * kReferenceTimePerMs;
    } else if (id == kBackdoorAvcAnnexB) {
        avcAnnexB = *value;
    } else {
        hevcAnnexB = *value;
        hostHevcAnnexB = *value;
    }
    return S_OK;
}

STDMETHODIMP CBaseSplitter::SetThumbnailMode(BYTE enable) {
    if (!IsStopped()) {
        return VFW_E_WRONG_STATE;
    }
    thumbnailMode = enable != 0;
    // SetThumbnailOption refuses while the mode is off, so leaving the mode clears the option too.
    if (!enable) {
        thumbnailOption = false;
    }
    return S_OK;
}

STDMETHODIMP CBaseSplitter::SetThumbnailOption(BYTE enable) {
    if (!IsStopped()) {
        return VFW_E_WRONG_STATE;
    }
    if (!thumbnailMode) {
        return E_FAIL;
    }
    thumbnailOption = enable != 0;
    return S_OK;
}

STDMETHODIMP_(void) CBaseSplitter::Reserved() {}
