#include "flv/h264_sps.h"

#include "flv/saturating_cast.h"

namespace {

// Profiles from High (100) on carry chroma format, bit depths and scaling matrices.
constexpr ULONGLONG kFirstHighProfile = 100;
constexpr int kScalingLists = 8;
constexpr int kSmallScalingListSize = 16; // lists 0 to 5 (4x4)
constexpr int kLargeScalingListSize = 64; // lists 6 and 7 (8x8)
constexpr ULONGLONG kChroma444 = 3;
// 7.4.2.1.1: num_ref_frames_in_pic_order_cnt_cycle is 0 to 255.
constexpr ULONGLONG kMaxRefFramesInPocCycle = 255;

// 7.3.2.1.1.1 scaling_list(): deltas until the running scale wraps to 0.
void SkipScalingList(CBaseSplitterFile& file, int size) {
    int scale = 8;
    for (int j = 0; j < size; ++j) {
        scale = static_cast<int>((scale + file.SExpGolombRead() + 256) % 256);
        if (scale == 0) {
            return;
        }
    }
}

void SkipHighProfileFields(CBaseSplitterFile& file) {
    if (file.UExpGolombRead() == kChroma444) {
        file.BitRead(1); // separate_colour_plane_flag
    }
    file.UExpGolombRead(); // bit_depth_luma_minus8
    file.UExpGolombRead(); // bit_depth_chroma_minus8
    file.BitRead(1);       // qpprime_y_zero_transform_bypass_flag
    if (file.BitRead(1) == 0) {
        return; // seq_scaling_matrix_present_flag
    }
    for (int i = 0; i < kScalingLists; ++i) {
        if (file.BitRead(1) != 0) {
            SkipScalingList(file, i < 6 ? kSmallScalingListSize : kLargeScalingListSize);
        }
    }
}

// pic_order_cnt_type and what it brings; false when a count exceeds its bound.
[[nodiscard]] bool SkipPicOrderCount(CBaseSplitterFile& file) {
    const ULONGLONG type = file.UExpGolombRead();
    if (type == 0) {
        file.UExpGolombRead(); // log2_max_pic_order_cnt_lsb_minus4
    } else if (type == 1) {
        file.BitRead(1);       // delta_pic_order_always_zero_flag
        file.SExpGolombRead(); // offset_for_non_ref_pic
        file.SExpGolombRead(); // offset_for_top_to_bottom_field
        const ULONGLONG cycle = file.UExpGolombRead();
        if (cycle > kMaxRefFramesInPocCycle) {
            return false;
        }
        for (ULONGLONG i = 0; i < cycle; ++i) {
            file.SExpGolombRead(); // offset_for_ref_frame
        }
    }
    return true;
}

} // namespace

H264SpsInfo ReadH264Sps(CBaseSplitterFile& file) {
    H264SpsInfo sps;
    sps.profileIdc = static_cast<DWORD>(file.BitRead(8));
    file.BitRead(8); // constraint flags
    sps.levelIdc = static_cast<DWORD>(file.BitRead(8));
    file.UExpGolombRead(); // seq_parameter_set_id
    if (sps.profileIdc >= kFirstHighProfile) {
        SkipHighProfileFields(file);
    }
    file.UExpGolombRead(); // log2_max_frame_num_minus4
    if (!SkipPicOrderCount(file)) {
        return sps;
    }
    file.UExpGolombRead(); // max_num_ref_frames
    file.BitRead(1);       // gaps_in_frame_num_value_allowed_flag
    const ULONGLONG widthInMbs = file.UExpGolombRead() + 1;
    const ULONGLONG heightInMapUnits = file.UExpGolombRead() + 1;
    const ULONGLONG frameMbsOnly = file.BitRead(1);
    sps.width = SaturatingCast<DWORD>(widthInMbs * 16);
    sps.height = SaturatingCast<DWORD>((2 - frameMbsOnly) * heightInMapUnits * 16);
    return sps;
}
