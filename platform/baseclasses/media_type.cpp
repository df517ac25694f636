/*
 * Manages the memory and the interface reference that hang off an AM_MEDIA_TYPE. The free
 * functions do the real work: CopyMediaType duplicates the format block and takes a reference on
 * pUnk, and FreeMediaType undoes both. CreateMediaType and DeleteMediaType add a task-memory
 * allocation for the structure itself. CMediaType builds on them, so its constructors, assignment
 * and destructor keep one owner per format block. Throughout, cbFormat gives the length of the
 * block at pbFormat.
 */
#include "platform/baseclasses/media_type.h"

#include "platform/sdk/com_memory.h"

#include <cstring>
#include <new>

void FreeMediaType(AM_MEDIA_TYPE& type) {
    if (type.cbFormat != 0 || type.pbFormat != nullptr) {
        CoTaskMemFree(type.pbFormat);
    }
    // Cleared after freeing, so freeing the same type again does nothing.
    type.cbFormat = 0;
    type.pbFormat = nullptr;
    if (type.pUnk) {
        type.pUnk->Release();
        type.pUnk = nullptr;
    }
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
    if (!target || !source) {
        return E_POINTER;
    }
    *target = *source;
    if (source->cbFormat != 0 && source->pbFormat != nullptr) {
        target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
        if (!target->pbFormat) {
            // The structure copy above brought over the source's pUnk without a reference.
            // Clearing it keeps a later FreeMediaType from releasing a reference this copy never
            // took.
            target->cbFormat = 0;
            target->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
    } else {
        // A length without a block, or a block without a length, becomes no format at all.
        target->cbFormat = 0;
        target->pbFormat = nullptr;
    }
    if (target->pUnk) {
        target->pUnk->AddRef();
    }
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source) {
    auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!type) {
        return nullptr;
    }
    if (FAILED(CopyMediaType(type, source))) {
        // Only the structure needs freeing, as a failed copy holds neither block nor reference.
        CoTaskMemFree(type);
        return nullptr;
    }
    return type;
}

void DeleteMediaType(AM_MEDIA_TYPE* type) {
    if (!type) {
        return;
    }
    FreeMediaType(*type);
    CoTaskMemFree(type);
}

void CMediaType::InitDefaults() {
    std::memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE));
    bFixedSizeSamples = TRUE;
    lSampleSize = 1;
}

CMediaType::CMediaType() {
    InitDefaults();
}

CMediaType::CMediaType(const GUID& majorType) {
    InitDefaults();
    majortype = majorType;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& other) {
    InitDefaults();
    if (FAILED(CopyMediaType(this, &other))) {
        throw std::bad_alloc();
    }
}

CMediaType::CMediaType(const CMediaType& other)
    : CMediaType(static_cast<const AM_MEDIA_TYPE&>(other)) {}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& other) {
    if (FAILED(Set(other))) {
        throw std::bad_alloc();
    }
    return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& other) {
    // The cast selects the AM_MEDIA_TYPE overload; without it this operator would call itself
    // forever.
    return *this = static_cast<const AM_MEDIA_TYPE&>(other);
}

CMediaType::~CMediaType() {
    FreeMediaType(*this);
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& other) {
    // Freeing first would destroy the source when a type is assigned to itself.
    if (&other == static_cast<AM_MEDIA_TYPE*>(this)) {
        return S_OK;
    }
    FreeMediaType(*this);
    const HRESULT hr = CopyMediaType(this, &other);
    if (FAILED(hr)) {
        // The old contents are already freed, so a failed copy leaves the default type, not the
        // former one.
        InitDefaults();
    }
    return hr;
}

// Sample size, the fixed-size and compression flags and pUnk take no part in the comparison.
bool CMediaType::operator==(const CMediaType& other) const {
    return IsEqualGUID(majortype, other.majortype) && IsEqualGUID(subtype, other.subtype) &&
           IsEqualGUID(formattype, other.formattype) && cbFormat == other.cbFormat &&
           (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}

void CMediaType::SetSampleSize(ULONG size) {
    if (size == 0) {
        SetVariableSize();
    } else {
        bFixedSizeSamples = TRUE;
        lSampleSize = size;
    }
}

void CMediaType::SetVariableSize() {
    bFixedSizeSamples = FALSE;
    lSampleSize = 0;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
    ResetFormatBuffer();
    if (length == 0) {
        return nullptr;
    }
    pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!pbFormat) {
        return nullptr;
    }
    std::memset(pbFormat, 0, length);
    // Set only once the block exists, so a failed allocation leaves length 0 with a null pointer.
    cbFormat = length;
    return pbFormat;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length) {
    if (length == cbFormat && pbFormat) {
        return pbFormat;
    }
    // One byte is requested for length 0, so that null can only mean memory ran out.
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length == 0 ? 1 : length));
    if (!block) {
        return nullptr;
    }
    std::memset(block, 0, length);
    if (pbFormat) {
        // Growing from 4 to 10 bytes copies 4 and leaves 6 zeros; shrinking from 10 to 4 keeps the
        // first 4.
        std::memcpy(block, pbFormat, cbFormat < length ? cbFormat : length);
    }
    CoTaskMemFree(pbFormat);
    pbFormat = block;
    cbFormat = length;
    return pbFormat;
}

bool CMediaType::SetFormat(const BYTE* format, ULONG length) {
    if (length != 0 && format == nullptr) {
        return false;
    }
    // From here the old format is gone, even if the allocation fails; the null check above returns
    // with it intact.
    BYTE* block = AllocFormatBuffer(length);
    if (length != 0 && !block) {
        return false;
    }
    if (length != 0) {
        std::memcpy(block, format, length);
    }
    return true;
}

void CMediaType::ResetFormatBuffer() {
    CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}
