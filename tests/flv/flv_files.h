// FLV files for the splitter's graph tests, built in code.
#pragma once

#include "tests/support/flv_builder.h"

namespace flvfiles {

using flvtest::Bytes;

inline const Bytes kSps = {0x67, 0x42, 0x00, 0x1E, 0xF4, 0x05, 0x01, 0xE8, 0x80};
inline const Bytes kPps = {0x68, 0xCE, 0x38, 0x80};
inline const Bytes kAacConfig = {0x12, 0x10};
inline const Bytes kAacFrame = {kFlvAacRaw, 0x21, 0x10, 0x04};
// An MPEG-1 Layer III frame header (128 kbit/s, 44.1 kHz), the start of an MP3 tag's payload.
inline const Bytes kMp3Frame = {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0};
// A VP6 key frame's data after the FrameType / CodecID byte: adjustment, then an intra
// frame of 15 x 20 macroblocks.
inline const Bytes kVp6Key = {0, 0, 0, 0, 0, 15, 20, 0, 0, 0};

struct AvFile {
    int frames = 25;                // video frames, one every 40 ms
    std::uint32_t startMs = 0;      // time of the first tag
    bool metadata = false;          // an onMetaData with duration and size first
    bool keyframeIndex = false;     // ... with a keyframes index
    bool audio = true;              // AAC every 23 ms
    int keyframeInterval = 10;      // every n-th frame is a keyframe
    std::int32_t compositionMs = 0; // of every video tag
    bool endOfSequence = false;     // an AVC end-of-sequence tag last, marked key as FFmpeg does
    bool headersAtZero = false;     // the sequence headers at 0, before a later first frame
    std::int64_t indexShiftMs = 0;  // added to the index times (-startMs counts from the first)
    std::int64_t indexPositionShift = 0; // added to the index positions
    double durationShiftSeconds = 0;     // added to the metadata duration
};

// Sequence headers, then video frames (a length-prefixed NAL unit each) and audio.
Bytes AvcAac(const AvFile& plan);

// The file with its second record's PreviousTagSize broken: its sizes are then not trusted
// and the seeks scan forward in windows.
Bytes WithUnreliableSizes(Bytes file);

// The AVC coded data of frame `i`: one 4-byte-length-prefixed NAL unit.
Bytes AvcFrame(int i, bool key);

} // namespace flvfiles
