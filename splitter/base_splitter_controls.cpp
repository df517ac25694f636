// The private control interfaces: single stores that the discovery, routing, seeking and
// demux code read.
#include "splitter/base_splitter.h"

STDMETHODIMP CBaseSplitter::SetSeekingProperty(LONG value) {
    keyframeSeek = value;
    return S_OK;
}

STDMETHODIMP CBaseSplitter::SetParameter(LONG id, LONG* value) {
    if (id != kBackdoorAvcAnnexB && id != kBackdoorHevcAnnexB) {
        return S_OK;
    }
    if (!value) {
        return E_POINTER;
    }
    if (id == kBackdoorAvcAnnexB) {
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
