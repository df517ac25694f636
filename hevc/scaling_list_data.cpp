#include "hevc/scaling_list_data.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// Indexed by sizeId (4x4, 8x8, 16x16, 32x32). 32x32 has matrices for matrixId 0 and 3 only.
constexpr std::array<std::uint32_t, 4> kMatricesPerSize = {6, 6, 6, 2};
constexpr std::array<std::uint32_t, 4> kCoefficientsPerSize = {16, 64, 256, 1024};
// At most 64 coefficients are coded; larger matrices are upsampled from an 8x8 one.
constexpr std::uint32_t kMaxCodedCoefficients = 64;
// sizeId from which scaling_list_dc_coef_minus8 precedes the coefficients.
constexpr std::size_t kFirstSizeWithDcCoefficient = 2;

void SkipScalingList(CBitRing& reader, std::size_t sizeId) {
    const bool explicitList = reader.ReadBits(1) != 0; // scaling_list_pred_mode_flag
    if (!explicitList) {
        reader.ReadUe(); // scaling_list_pred_matrix_id_delta
        return;
    }
    if (sizeId >= kFirstSizeWithDcCoefficient) {
        reader.ReadSe(); // scaling_list_dc_coef_minus8
    }
    const std::uint32_t coded = std::min(kMaxCodedCoefficients, kCoefficientsPerSize[sizeId]);
    for (std::uint32_t i = 0; i < coded; ++i) {
        reader.ReadSe(); // scaling_list_delta_coef
    }
}

} // namespace

void SkipScalingListData(CBitRing& reader) {
    for (std::size_t sizeId = 0; sizeId < kMatricesPerSize.size(); ++sizeId) {
        for (std::uint32_t matrix = 0; matrix < kMatricesPerSize[sizeId]; ++matrix) {
            SkipScalingList(reader, sizeId);
        }
    }
}
