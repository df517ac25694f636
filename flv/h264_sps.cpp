#include "flv/h264_sps.h"

#include "flv/saturating_cast.h"
#include "hevc/bit_ring.h"
#include "hevc/crop_window.h"
#include "hevc/emulation_prevention.h"
#include "hevc/vui_parameters.h"
#include "nal/h264_unit_type.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

namespace {

// Profiles from High (100) on carry chroma format, bit depths and scaling matrices.
constexpr std::uint32_t kFirstHighProfile = 100;
constexpr int kScalingLists = 8;
constexpr int kSmallScalingListSize = 16; // lists 0 to 5 (4x4)
constexpr int kLargeScalingListSize = 64; // lists 6 and 7 (8x8)
constexpr std::uint32_t kChromaMonochrome = 0;
constexpr std::uint32_t kChroma420 = 1;
constexpr std::uint32_t kChroma422 = 2;
constexpr std::uint32_t kChroma444 = 3;
// 7.4.2.1.1: chroma_format_idc is 0 to 3, num_ref_frames_in_pic_order_cnt_cycle 0 to 255.
constexpr std::uint32_t kMaxRefFramesInPocCycle = 255;
constexpr int kTimingBits = 32;
constexpr std::int32_t kRingCapacity = CBitRing::kMaxStorageSize;
constexpr std::size_t kMaxRbspBytes = static_cast<std::size_t>(kRingCapacity) - 1;

// CropUnitX and CropUnitY before the field factor (7.4.2.1.1): SubWidthC and SubHeightC,
// or 1 and 1 where ChromaArrayType is 0.
struct CropUnit {
    std::uint32_t x = 2;
    std::uint32_t y = 2;
};

// 7.3.2.1.1.1 scaling_list(): deltas until the running scale wraps to 0.
void SkipScalingList(CBitRing& reader, int size) {
    int scale = 8;
    for (int j = 0; j < size; ++j) {
        // delta_scale is -128..127 in a conforming stream; any 32-bit value must still wrap
        // without overflow.
        const std::int64_t next = (std::int64_t{scale} + reader.ReadSe()) % 256;
        scale = static_cast<int>((next + 256) % 256);
        if (scale == 0) {
            return;
        }
    }
}

// From chroma_format_idc to the scaling matrices; nothing at an out-of-range chroma format.
[[nodiscard]] std::optional<CropUnit> ReadHighProfileFields(CBitRing& reader) {
    const std::uint32_t chromaFormatIdc = reader.ReadUe();
    if (chromaFormatIdc > kChroma444) {
        return std::nullopt;
    }
    bool separateColourPlanes = false;
    if (chromaFormatIdc == kChroma444) {
        separateColourPlanes = reader.ReadBits(1) != 0;
    }
    reader.ReadUe();               // bit_depth_luma_minus8
    reader.ReadUe();               // bit_depth_chroma_minus8
    reader.ReadBits(1);            // qpprime_y_zero_transform_bypass_flag
    if (reader.ReadBits(1) != 0) { // seq_scaling_matrix_present_flag
        for (int i = 0; i < kScalingLists; ++i) {
            if (reader.ReadBits(1) != 0) {
                SkipScalingList(reader, i < 6 ? kSmallScalingListSize : kLargeScalingListSize);
            }
        }
    }
    if (chromaFormatIdc == kChromaMonochrome || separateColourPlanes) {
        return CropUnit{1, 1};
    }
    return chromaFormatIdc == kChroma420   ? CropUnit{2, 2}
           : chromaFormatIdc == kChroma422 ? CropUnit{2, 1}
                                           : CropUnit{1, 1};
}

// pic_order_cnt_type and what it brings; false when a count exceeds its bound.
[[nodiscard]] bool SkipPicOrderCount(CBitRing& reader) {
    const std::uint32_t type = reader.ReadUe();
    if (type == 0) {
        reader.ReadUe(); // log2_max_pic_order_cnt_lsb_minus4
    } else if (type == 1) {
        reader.ReadBits(1); // delta_pic_order_always_zero_flag
        reader.ReadSe();    // offset_for_non_ref_pic
        reader.ReadSe();    // offset_for_top_to_bottom_field
        const std::uint32_t cycle = reader.ReadUe();
        if (cycle > kMaxRefFramesInPocCycle) {
            return false;
        }
        for (std::uint32_t i = 0; i < cycle; ++i) {
            reader.ReadSe(); // offset_for_ref_frame
        }
    }
    return true;
}

// frame_cropping_flag and its offsets.
void ReadFrameCropping(CBitRing& reader, CropUnit unit, H264SpsInfo& sps) {
    const CropWindow window = ReadCropWindow(reader, unit.x, unit.y, sps.width, sps.height);
    sps.cropLeft = window.left;
    sps.cropRight = window.right;
    sps.cropTop = window.top;
    sps.cropBottom = window.bottom;
}

// vui_parameters() (E.1.1) up to the timing information.
void ReadVui(CBitRing& reader, H264SpsInfo& sps) {
    const nal::SampleAspectRatio sar = ReadVuiAspectRatio(reader);
    sps.sarWidth = sar.width;
    sps.sarHeight = sar.height;
    SkipVuiSignalFields(reader);
    if (reader.ReadBits(1) == 0) { // timing_info_present_flag
        return;
    }
    const std::uint32_t unitsInTick = reader.ReadBits(kTimingBits);
    const std::uint32_t timeScale = reader.ReadBits(kTimingBits);
    // Both are greater than 0 (E.2.1); a zero gives no rate.
    if (unitsInTick != 0 && timeScale != 0) {
        sps.frameRate = static_cast<double>(timeScale) / (2.0 * static_cast<double>(unitsInTick));
    }
}

// Everything from profile_idc on, in the ring.
void ReadSpsFields(CBitRing& reader, H264SpsInfo& sps) {
    sps.profileIdc = reader.ReadBits(8);
    reader.ReadBits(8); // constraint flags
    sps.levelIdc = reader.ReadBits(8);
    reader.ReadUe(); // seq_parameter_set_id
    std::optional<CropUnit> cropUnit = CropUnit{};
    if (sps.profileIdc >= kFirstHighProfile) {
        cropUnit = ReadHighProfileFields(reader);
    }
    reader.ReadUe(); // log2_max_frame_num_minus4
    if (!cropUnit || !SkipPicOrderCount(reader)) {
        return;
    }
    reader.ReadUe();    // max_num_ref_frames
    reader.ReadBits(1); // gaps_in_frame_num_value_allowed_flag
    const std::uint64_t widthInMbs = std::uint64_t{reader.ReadUe()} + 1;
    const std::uint64_t heightInMapUnits = std::uint64_t{reader.ReadUe()} + 1;
    const std::uint32_t frameMbsOnly = reader.ReadBits(1);
    sps.width = SaturatingCast<DWORD>(widthInMbs * 16);
    sps.heightUnit = (2 - frameMbsOnly) * 16;
    sps.height = SaturatingCast<DWORD>(heightInMapUnits * sps.heightUnit);
    if (frameMbsOnly == 0) {
        reader.ReadBits(1); // mb_adaptive_frame_field_flag
    }
    reader.ReadBits(1); // direct_8x8_inference_flag
    cropUnit->y *= 2 - frameMbsOnly;
    ReadFrameCropping(reader, *cropUnit, sps);
    if (reader.ReadBits(1) != 0) { // vui_parameters_present_flag
        ReadVui(reader, sps);
    }
}

} // namespace

H264SpsInfo ReadH264Sps(std::span<const BYTE> unit) {
    H264SpsInfo sps;
    if (unit.size() <= nal::kH264HeaderSize) {
        return sps;
    }
    std::array<BYTE, kMaxRbspBytes> rbsp{};
    const std::size_t size = std::min(unit.size() - nal::kH264HeaderSize, rbsp.size());
    std::memcpy(rbsp.data(), unit.data() + nal::kH264HeaderSize, size);
    const std::uint32_t kept =
        RemoveEmulationPrevention(rbsp.data(), static_cast<std::uint32_t>(size));
    CBitRing reader(kRingCapacity);
    // A unit of 3 bytes or less keeps nothing; read it as it is (it is too short for the
    // picture size either way).
    reader.Write(rbsp.data(), static_cast<std::int32_t>(kept != 0 ? kept : size));
    ReadSpsFields(reader, sps);
    return sps;
}
