/*
 * Creates the filter, drops its reader and stream formats, and answers what WaitForArrival asks
 * while polling for data.
 */
#include "flv/flv_splitter.h"

#include <new>

CFLVSplitter::CFLVSplitter(LPUNKNOWN outer, HRESULT* phr)
    : CBaseSplitter("CFLVSplitter", outer, phr, CLSID_VTFLVSplitter),
      keyframeIndex(CKeyframeIndex::Create(kKeyframeIndexInitialCapacity)) {}

CFLVSplitter::~CFLVSplitter() = default;

CUnknown* CFLVSplitter::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    if (!phr) {
        return nullptr;
    }
    *phr = S_OK;
    // The constructor can replace S_OK with a failure, and the object is still returned then.
    auto* splitter = new (std::nothrow) CFLVSplitter(outer, phr);
    if (!splitter) {
        *phr = E_OUTOFMEMORY;
    }
    return splitter;
}

void CFLVSplitter::ReleaseReader() {
    file.reset();
    streamFormats.clear();
}

bool CFLVSplitter::IsCommandPending() {
    DWORD command = 0;
    return CheckRequest(&command) != FALSE;
}

// Without a worker thread, false lets WaitForArrival give up after stallLimitMs without new data.
bool CFLVSplitter::CanBeInterrupted() {
    return ThreadExists() != FALSE;
}
