// One tag's packet-making inputs, after its sub-headers were stripped: what the demux
// loop's producers read from the reader's position.
#pragma once

#include "flv/flv_splitter.h"
#include "splitter/reference_time.h"

struct CFLVSplitter::TagPayload {
    DWORD trackNumber = 0;
    bool syncPoint = false;
    bool nalUnits = false; // AVC / HEVC coded data (length-prefixed or start-code NAL units)
    REFERENCE_TIME time = kNoTime;
    LONGLONG remaining = 0; // payload bytes from the reader's position
};
