#include "flv/mpeg_layer3_format.h"

namespace {

constexpr int kBitsPerByte = 8;

// ISO/IEC 11172-3 2.4.3.1 and ISO/IEC 13818-3 2.4.3.1: a frame is padded when its length in
// slots would otherwise fall short of the bit rate. At a bit rate that divides into whole
// slots no frame is ever padded; at any other the padding bit varies from frame to frame.
DWORD PaddingFlags(const MpegAudioHeader& frame) {
    const int coefficient = frame.versionId == kMpegVersion1 ? 144 : 72;
    const long long bitrate = static_cast<long long>(frame.bytesPerSecond) * kBitsPerByte;
    const bool wholeSlots =
        frame.samplingRate > 0 && coefficient * bitrate % frame.samplingRate == 0;
    return wholeSlots && !frame.paddingBit ? MPEGLAYER3_FLAG_PADDING_OFF
                                           : MPEGLAYER3_FLAG_PADDING_ISO;
}

} // namespace

MPEGLAYER3WAVEFORMAT MpegLayer3Format(const MpegAudioHeader& frame) {
    MPEGLAYER3WAVEFORMAT f{};
    f.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    f.wfx.nChannels = frame.channelMode == kMpegSingleChannel ? 1 : 2;
    f.wfx.nSamplesPerSec = static_cast<DWORD>(frame.samplingRate);
    f.wfx.nAvgBytesPerSec = static_cast<DWORD>(frame.bytesPerSecond);
    f.wfx.nBlockAlign = 1;
    f.wfx.wBitsPerSample = 0;
    f.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    f.wID = MPEGLAYER3_ID_MPEG;
    f.fdwFlags = PaddingFlags(frame);
    f.nBlockSize = static_cast<WORD>(frame.frameSize);
    f.nFramesPerBlock = 1;
    f.nCodecDelay = 0;
    return f;
}
