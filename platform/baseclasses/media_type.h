// CMediaType, the owning wrapper of AM_MEDIA_TYPE (deep copies, task-memory format block).
#pragma once

#include "platform/sdk/am_media_type.h"
#include "platform/sdk/com_memory.h"
#include "platform/sdk/guid.h"

// Releases the format block and the reference of a media type the caller owns.
void FreeMediaType(AM_MEDIA_TYPE& type);
// Deep copy into an uninitialised target; E_OUTOFMEMORY leaves the target without format.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
// A task-memory copy for out-parameters (IEnumMediaTypes); null when memory runs out.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source);
void DeleteMediaType(AM_MEDIA_TYPE* type);

class CMediaType : public AM_MEDIA_TYPE {
public:
    // Fixed-size samples of size 1, no temporal compression, GUID_NULL types, no format.
    CMediaType();
    explicit CMediaType(const GUID& majorType);
    CMediaType(const AM_MEDIA_TYPE& other);
    CMediaType(const CMediaType& other);
    CMediaType& operator=(const AM_MEDIA_TYPE& other);
    CMediaType& operator=(const CMediaType& other);
    ~CMediaType();

    // Equal when major type, subtype and format type match and the format blocks have the
    // same length and bytes.
    bool operator==(const CMediaType& other) const;
    bool operator!=(const CMediaType& other) const { return !(*this == other); }

    // Deep copy; E_OUTOFMEMORY when the format block cannot be copied.
    HRESULT Set(const AM_MEDIA_TYPE& other);
    bool IsValid() const { return !IsEqualGUID(majortype, GUID_NULL); }

    const GUID* Type() const { return &majortype; }
    const GUID* Subtype() const { return &subtype; }
    const GUID* FormatType() const { return &formattype; }
    ULONG FormatLength() const { return cbFormat; }
    BYTE* Format() const { return pbFormat; }

    void SetType(const GUID* type) { majortype = *type; }
    void SetSubtype(const GUID* type) { subtype = *type; }
    void SetFormatType(const GUID* type) { formattype = *type; }
    void SetSampleSize(ULONG size);
    void SetVariableSize();
    void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }
    bool IsFixedSize() const { return bFixedSizeSamples != FALSE; }
    bool IsTemporalCompressed() const { return bTemporalCompression != FALSE; }
    ULONG GetSampleSize() const { return IsFixedSize() ? lSampleSize : 0; }

    // Replaces the format block by `length` zeroed bytes; null when memory runs out (the
    // type then has no format).
    BYTE* AllocFormatBuffer(ULONG length);
    // Resizes the format block keeping its leading bytes; null (and the old block kept) when
    // memory runs out.
    BYTE* ReallocFormatBuffer(ULONG length);
    // Copies `length` bytes into a new format block.
    bool SetFormat(const BYTE* format, ULONG length);
    void ResetFormatBuffer();

private:
    void InitDefaults();
};
