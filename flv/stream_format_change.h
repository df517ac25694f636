// Whether two media types of one stream carry the same decoder configuration: the sequence
// header and NAL length size of an MPEG-2 video format block, or the whole format block of
// any other. A repeated sequence header builds the same configuration, whatever else the
// type holds from the metadata.
#pragma once

#include "platform/baseclasses/media_type.h"

[[nodiscard]] bool SameDecoderConfiguration(const CMediaType& a, const CMediaType& b);
