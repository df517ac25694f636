// Bounds that ITU-T H.265 places on the parameter-set values driving a loop, a shift or an
// array index. A parser that meets a value outside them stops there: a stream that breaks them
// is not HEVC, and the bounds keep every loop and table access within fixed limits.
#pragma once

#include <cstdint>

namespace hevc_limits {

// vps_max_sub_layers_minus1, sps_max_sub_layers_minus1: 0..6 (7.4.3.1, 7.4.3.2.1).
constexpr std::uint32_t kMaxSubLayersMinus1 = 6;
// vps_max_layer_id: below 63 (7.4.3.1).
constexpr std::uint32_t kMaxLayerId = 62;
// vps_num_layer_sets_minus1: 0..1023 (7.4.3.1).
constexpr std::uint32_t kMaxNumLayerSetsMinus1 = 1023;
// chroma_format_idc: 0..3 (7.4.3.2.1).
constexpr std::uint32_t kMaxChromaFormatIdc = 3;
// log2_max_pic_order_cnt_lsb_minus4: 0..12 (7.4.3.2.1).
constexpr std::uint32_t kMaxLog2MaxPicOrderCntLsbMinus4 = 12;
// num_short_term_ref_pic_sets: 0..64 (7.4.3.2.1).
constexpr std::uint32_t kMaxNumShortTermRefPicSets = 64;
// num_long_term_ref_pics_sps: 0..32 (7.4.3.2.1).
constexpr std::uint32_t kMaxNumLongTermRefPicsSps = 32;
// Entries on each side of a short-term reference picture set: num_negative_pics and
// num_positive_pics are bounded by sps_max_dec_pic_buffering_minus1 (7.4.8), which stays below
// MaxDpbSize, itself at most 16 (A.4.2). The derived counts of a predicted set obey the same
// limit, since every picture of the set is held in the decoded picture buffer.
constexpr std::uint32_t kMaxDeltaPocsPerDirection = 16;
// delta_poc_s0_minus1, delta_poc_s1_minus1, abs_delta_rps_minus1: 0..2^15 - 1 (7.4.8). This
// keeps every derived delta POC far inside 32 bits.
constexpr std::uint32_t kMaxDeltaPocMinus1 = (1U << 15) - 1;

} // namespace hevc_limits
