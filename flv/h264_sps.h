// The start of an H.264 sequence parameter set (ITU-T H.264 7.3.2.1.1), read far enough for
// the coded picture size.
#pragma once

#include "reader/base_splitter_file.h"

struct H264SpsInfo {
    DWORD profileIdc = 0;
    DWORD levelIdc = 0;
    DWORD width = 0;  // (pic_width_in_mbs_minus1 + 1) * 16, before cropping
    DWORD height = 0; // (2 - frame_mbs_only_flag) * (pic_height_in_map_units_minus1 + 1) * 16
};

// Reads from the reader's position, which stands at profile_idc (after the NAL header). A
// count beyond its bound in H.264 ends the read with the size unknown (0 x 0).
[[nodiscard]] H264SpsInfo ReadH264Sps(CBaseSplitterFile& file);
