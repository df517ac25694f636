// The audio media type of an FLV audio stream, from its first usable audio tag.
#pragma once

#include "flv/flv_tag.h"
#include "flv/stream_verdict.h"
#include "platform/baseclasses/media_type.h"
#include "reader/base_splitter_file_ex.h"

#include <vector>

// Builds the types an audio pin offers for the tag whose sub-header `header` was just read
// (the reader stands at the byte after it), the preferred first: MP3 with a Layer III frame
// header offers MPEGLAYER3WAVEFORMAT, then the bare WAVEFORMATEX; every other stream one
// type. `dataSize` is the tag's DataSize; `audioDataRate` the metadata's kbit/s (1.0 when
// absent). For AAC only a sequence header makes the type. `types` is replaced; it is empty
// unless the verdict is kOffered.
[[nodiscard]] StreamVerdict BuildAudioMediaTypes(CBaseSplitterFileEx& file,
                                                 const FlvAudioTagHeader& header,
                                                 std::uint32_t dataSize, double audioDataRate,
                                                 std::vector<CMediaType>& types);
