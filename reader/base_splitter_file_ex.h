// CBaseSplitterFileEx: the byte reader plus the MPEG audio frame header parse.
#pragma once

#include "platform/baseclasses/media_type.h"
#include "reader/base_splitter_file.h"
#include "reader/mpeg_audio_header.h"

class CBaseSplitterFileEx : public CBaseSplitterFile {
public:
    using CBaseSplitterFile::CBaseSplitterFile;

    // Parses a frame header at the current bit position, scanning up to `scanLength` bytes for
    // its sync word (a scan length of 4 tries exactly one position). With `type`, fills its
    // major type, subtype, format type and format block. On failure returns false, leaves
    // `type` untouched and the reader wherever the scan stopped; on success the reader stands
    // after the 4 header bytes.
    [[nodiscard]] bool ReadMpegAudioHeader(MpegAudioHeader& header, int scanLength,
                                           bool allowMpeg25, CMediaType* type);
};
