/*
 * Walks the payload of a sequence parameter set in bit order, storing the picture size, crop
 * window and minimum coding block size in the caller's info before handing the reader to ReadVui.
 * One CBitRing carries the position through the helpers, so an element nobody needs must still be
 * read at its exact width, or those after it are misread. An out-of-range value that later reads
 * depend on ends the parse, and fields stored before it stay.
 */
#include "hevc/sps_parser.h"

#include "hevc/bit_ring.h"
#include "hevc/crop_window.h"
#include "hevc/profile_tier_level.h"
#include "hevc/scaling_list_data.h"
#include "hevc/st_ref_pic_set.h"
#include "hevc/sub_layer_ordering_info.h"
#include "hevc/syntax_limits.h"
#include "hevc/vui_parameters.h"

#include <array>
#include <optional>

namespace {

// Room for 255 unread bytes; Write drops the rest of a longer payload.
constexpr std::int32_t kRingCapacity = CBitRing::kMaxStorageSize;
constexpr std::int32_t kVpsIdBits = 4;
constexpr std::int32_t kMaxSubLayersMinus1Bits = 3;
constexpr std::uint32_t kChroma420 = 1;
constexpr std::uint32_t kChroma422 = 2;
constexpr std::uint32_t kChroma444 = 3; // carries separate_colour_plane_flag
// The first of the six is the minimum block size, which is kept; the loop that skips the others
// therefore starts at 1.
constexpr std::int32_t kCodingBlockSizeElements = 6;
constexpr std::uint32_t kLog2MinCbOffset = 3;
constexpr std::uint32_t kMaxLog2MinCbSizeMinus3 = 3;
constexpr std::int32_t kPcmBitDepthBits = 4;
constexpr std::uint32_t kPocLsbBitsOffset = 4; // lt_ref_pic_poc_lsb_sps is u(P + 4)

// SubWidthC and SubHeightC (Table 6-1); 1 and 1 for monochrome and separate colour planes.
struct ChromaSubsampling {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
};

// Up to chroma_format_idc; nothing at an out-of-range value.
[[nodiscard]] std::optional<ChromaSubsampling> ReadChromaFormat(CBitRing& reader) {
    reader.ReadUe(); // sps_seq_parameter_set_id
    const std::uint32_t chromaFormatIdc = reader.ReadUe();
    if (chromaFormatIdc > hevc_limits::kMaxChromaFormatIdc) {
        return std::nullopt;
    }
    // Only 4:4:4 carries this flag; reading it for another format would swallow the first bit of
    // the picture width.
    if (chromaFormatIdc == kChroma444) {
        reader.ReadBits(1); // separate_colour_plane_flag: 1 and 1 either way
    }
    switch (chromaFormatIdc) {
    case kChroma420:
        return ChromaSubsampling{2, 2};
    case kChroma422:
        return ChromaSubsampling{2, 1};
    default:
        return ChromaSubsampling{};
    }
}

// conformance_window_flag and its offsets, in chroma units (7.4.3.2.1).
void ReadConformanceWindow(CBitRing& reader, ChromaSubsampling chroma, HevcSequenceInfo& info) {
    // Needs the picture size already in info, since the offsets are checked against it. For 4:2:0
    // and a height of 1088, a bottom offset of 4 becomes 8 rows and leaves 1080.
    const CropWindow window =
        ReadCropWindow(reader, chroma.width, chroma.height, info.pictureWidth, info.pictureHeight);
    info.cropLeft = window.left;
    info.cropRight = window.right;
    info.cropTop = window.top;
    info.cropBottom = window.bottom;
}

// The log2 sizes of coding and transform blocks and the transform hierarchy depths; keeps
// MinCbSizeY when log2_min_luma_coding_block_size_minus3 gives one of 8 to 64 (A.4.1 allows
// no larger coding tree block).
void ReadCodingBlockSizes(CBitRing& reader, HevcSequenceInfo& info) {
    const std::uint32_t log2MinCbMinus3 = reader.ReadUe();
    // Code 0 gives 8 and code 3 gives 64. A larger one leaves the field as it was and parsing goes
    // on, because no later read here depends on it; the bound also keeps the shift below 32.
    if (log2MinCbMinus3 <= kMaxLog2MinCbSizeMinus3) {
        info.minCodingBlockSize = 1U << (log2MinCbMinus3 + kLog2MinCbOffset);
    }
    for (std::int32_t i = 1; i < kCodingBlockSizeElements; ++i) {
        reader.ReadUe();
    }
}

void SkipScalingLists(CBitRing& reader) {
    if (reader.ReadBits(1) == 0) { // scaling_list_enabled_flag
        return;
    }
    // Lists can be enabled without being sent, in which case the two flags are all there is to
    // consume.
    if (reader.ReadBits(1) != 0) { // sps_scaling_list_data_present_flag
        SkipScalingListData(reader);
    }
}

// amp_enabled_flag, sample_adaptive_offset_enabled_flag and the PCM parameters.
void SkipCodingTools(CBitRing& reader) {
    reader.ReadBits(1);
    reader.ReadBits(1);
    if (reader.ReadBits(1) == 0) { // pcm_enabled_flag
        return;
    }
    reader.ReadBits(kPcmBitDepthBits); // pcm_sample_bit_depth_luma_minus1
    reader.ReadBits(kPcmBitDepthBits); // pcm_sample_bit_depth_chroma_minus1
    reader.ReadUe();                   // log2_min_pcm_luma_coding_block_size_minus3
    reader.ReadUe();                   // log2_diff_max_min_pcm_luma_coding_block_size
    reader.ReadBits(1);                // pcm_loop_filter_disabled_flag
}

[[nodiscard]] bool SkipShortTermRefPicSets(CBitRing& reader) {
    const std::uint32_t count = reader.ReadUe(); // num_short_term_ref_pic_sets
    if (count > hevc_limits::kMaxNumShortTermRefPicSets) {
        return false;
    }
    // The count is bounded first because the array has fixed room. The sets outlive each iteration
    // since H.265 lets one be coded relative to an earlier one, whose size then decides how much
    // to read.
    std::array<StRefPicSet, hevc_limits::kMaxNumShortTermRefPicSets> sets{};
    for (std::uint32_t index = 0; index < count; ++index) {
        if (!ReadStRefPicSet(reader, index, count, sets)) {
            return false;
        }
    }
    return true;
}

[[nodiscard]] bool SkipLongTermRefPics(CBitRing& reader, std::uint32_t log2MaxPocLsbMinus4) {
    if (reader.ReadBits(1) == 0) { // long_term_ref_pics_present_flag
        return true;
    }
    const std::uint32_t count = reader.ReadUe(); // num_long_term_ref_pics_sps
    if (count > hevc_limits::kMaxNumLongTermRefPicsSps) {
        return false;
    }
    // At most 16 bits, since log2MaxPocLsbMinus4 is already held to 12.
    const auto pocLsbBits = static_cast<std::int32_t>(log2MaxPocLsbMinus4 + kPocLsbBitsOffset);
    // With log2MaxPocLsbMinus4 at 4, each entry takes 8 + 1 bits.
    for (std::uint32_t i = 0; i < count; ++i) {
        reader.ReadBits(pocLsbBits); // lt_ref_pic_poc_lsb_sps
        reader.ReadBits(1);          // used_by_curr_pic_lt_sps_flag
    }
    return true;
}

} // namespace

void ParseHevcSps(const std::uint8_t* payload, std::int32_t length, HevcSequenceInfo* info) {
    if (payload == nullptr || info == nullptr || length <= 0) {
        return;
    }
    CBitRing reader(kRingCapacity);
    reader.Write(payload, length);

    reader.ReadBits(kVpsIdBits);
    // Three bits can hold 7, which ReadProfileTierLevel refuses, so later uses see at most 6.
    const std::uint32_t maxSubLayersMinus1 = reader.ReadBits(kMaxSubLayersMinus1Bits);
    reader.ReadBits(1); // sps_temporal_id_nesting_flag
    if (!ReadProfileTierLevel(reader, maxSubLayersMinus1)) {
        return;
    }
    const std::optional<ChromaSubsampling> chroma = ReadChromaFormat(reader);
    if (!chroma) {
        return;
    }
    // Once the payload has run out ReadUe gives 0, which replaces any size an earlier set left in
    // info.
    info->pictureWidth = reader.ReadUe();
    info->pictureHeight = reader.ReadUe();
    ReadConformanceWindow(reader, *chroma, *info);

    reader.ReadUe(); // bit_depth_luma_minus8
    reader.ReadUe(); // bit_depth_chroma_minus8
    // Kept because it sets the width of the long-term picture entries further on.
    const std::uint32_t log2MaxPocLsbMinus4 = reader.ReadUe();
    if (log2MaxPocLsbMinus4 > hevc_limits::kMaxLog2MaxPicOrderCntLsbMinus4) {
        return;
    }
    SkipSubLayerOrderingInfo(reader, maxSubLayersMinus1);
    ReadCodingBlockSizes(reader, *info);
    SkipScalingLists(reader);
    SkipCodingTools(reader);
    // Size, crop and block size are stored by now, so stopping here or at the next check loses
    // only what the VUI would supply.
    if (!SkipShortTermRefPicSets(reader)) {
        return;
    }
    if (!SkipLongTermRefPics(reader, log2MaxPocLsbMinus4)) {
        return;
    }

    reader.ReadBits(1);            // sps_temporal_mvp_enabled_flag
    reader.ReadBits(1);            // strong_intra_smoothing_enabled_flag
    if (reader.ReadBits(1) != 0) { // vui_parameters_present_flag
        ReadVui(reader, *info);
    }
}
