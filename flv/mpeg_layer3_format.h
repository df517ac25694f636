// The MPEGLAYER3WAVEFORMAT block that MP3 decoders take, from a stream's first frame header.
#pragma once

#include "platform/sdk/formats.h"
#include "reader/mpeg_audio_header.h"

// `frame` is a Layer III header as ReadMpegAudioHeader fills it (layer number 3, rate, frame
// size and byte rate known). The fields follow Microsoft's MPEGLAYER3WAVEFORMAT rules:
// nBlockAlign 1, wBitsPerSample 0, one frame per block, the codec delay 0 as it is unknown.
MPEGLAYER3WAVEFORMAT MpegLayer3Format(const MpegAudioHeader& frame);
