// MpegAudioHeader: the fields of an MPEG audio frame header (ISO/IEC 11172-3 2.4.1.3,
// ISO/IEC 13818-3 2.4.1.3, and the MPEG 2.5 extension) and what follows from them.
#pragma once

#include "platform/sdk/wintypes.h"

enum MpegAudioVersion : WORD {
    kMpegVersion25 = 0,
    kMpegVersionReserved = 1,
    kMpegVersion2 = 2,
    kMpegVersion1 = 3,
};

enum MpegAudioChannelMode : WORD {
    kMpegStereo = 0,
    kMpegJointStereo = 1,
    kMpegDualChannel = 2,
    kMpegSingleChannel = 3,
};

struct MpegAudioHeader {
    WORD syncword : 11;
    WORD versionId : 2;
    WORD layer : 2; // as read: 1 Layer III, 2 Layer II, 3 Layer I; then the layer number
    WORD protectionBit : 1;
    WORD bitrateIndex : 4;
    WORD samplingRateIndex : 2;
    WORD paddingBit : 1;
    WORD privateBit : 1;
    WORD channelMode : 2;
    WORD modeExtension : 2;
    WORD rightsBit : 1;
    WORD homeBit : 1;
    WORD emphasis : 2;
    int samplingRate;
    int frameSize;
    int bytesPerSecond;
    LONGLONG frameDuration;
};
