// The start of vui_parameters() (ITU-T H.265 E.2.1): the sample aspect ratio.
#pragma once

#include "hevc/bit_ring.h"
#include "hevc/sequence_info.h"

// Stores an extended sample aspect ratio (aspect_ratio_idc 255) in `info`; the predefined
// ratios leave it unchanged, and nothing after the aspect ratio is read.
void ReadVui(CBitRing& reader, HevcSequenceInfo& info);
