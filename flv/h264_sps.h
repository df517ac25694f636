// An H.264 sequence parameter set (ITU-T H.264 7.3.2.1.1), read far enough for the picture:
// coded size, cropping, sample aspect ratio and the VUI timing.
#pragma once

#include "platform/sdk/wintypes.h"

#include <span>

struct H264SpsInfo {
    DWORD profileIdc = 0;
    DWORD levelIdc = 0;
    DWORD width = 0;       // (pic_width_in_mbs_minus1 + 1) * 16, before cropping
    DWORD height = 0;      // (2 - frame_mbs_only_flag) * (pic_height_in_map_units_minus1 + 1) * 16
    DWORD heightUnit = 16; // 16 * (2 - frame_mbs_only_flag): the coded height is a multiple
    // The frame cropping in luma samples (offsets times CropUnitX / CropUnitY, 7.4.2.1.1).
    DWORD cropLeft = 0;
    DWORD cropRight = 0;
    DWORD cropTop = 0;
    DWORD cropBottom = 0;
    DWORD sarWidth = 1;
    DWORD sarHeight = 1;
    // Frames per second from the VUI timing, time_scale / (2 * num_units_in_tick) (a tick is
    // a field, E.2.1); 0 when the SPS has none.
    double frameRate = 0.0;
};

// `unit` is the SPS NAL unit, header byte included, with its emulation prevention bytes; the
// first 255 bytes are read. A count beyond its bound in H.264 ends the read with the size
// unknown (0 x 0); a cropping that leaves no picture is not applied.
[[nodiscard]] H264SpsInfo ReadH264Sps(std::span<const BYTE> unit);
