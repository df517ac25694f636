// The start of vui_parameters() (ITU-T H.265 E.2.1): the sample aspect ratio and the timing
// information.
#pragma once

#include "hevc/bit_ring.h"
#include "hevc/sequence_info.h"
#include "nal/sample_aspect_ratio.h"

// The fields the VUI of H.264 (E.1.1) and of H.265 (E.2.1) begin with alike.
// aspect_ratio_info_present_flag and the ratio it brings; square when absent.
nal::SampleAspectRatio ReadVuiAspectRatio(CBitRing& reader);
// overscan_info_present_flag to the chroma sample locations: nothing the media type uses.
void SkipVuiSignalFields(CBitRing& reader);

// Stores the sample aspect ratio (predefined or extended) and the picture rate of the VUI
// timing information in `info`; nothing after vui_time_scale is read.
void ReadVui(CBitRing& reader, HevcSequenceInfo& info);
