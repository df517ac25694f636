// The audio media type of an FLV audio stream, from its first usable audio tag.
#pragma once

#include "flv/flv_tag.h"
#include "flv/stream_verdict.h"
#include "platform/baseclasses/media_type.h"
#include "reader/base_splitter_file_ex.h"

// Builds `type` for the tag whose sub-header `header` was just read (the reader stands at
// the byte after it). `dataSize` is the tag's DataSize; `audioDataRate` the metadata's
// kbit/s (1.0 when absent). For AAC only a sequence header makes the type.
[[nodiscard]] StreamVerdict BuildAudioMediaType(CBaseSplitterFileEx& file,
                                                const FlvAudioTagHeader& header,
                                                std::uint32_t dataSize, double audioDataRate,
                                                CMediaType& type);
