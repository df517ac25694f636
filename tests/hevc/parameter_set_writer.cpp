// Writing VPS and SPS payloads from a few named fields.
#include "tests/hevc/parameter_set_writer.h"

namespace hevctest {
namespace {

// profile_tier_level(1, S) (7.3.3): a Main profile at level 4, and for each sub-layer a
// profile block when its index is odd and a level always.
void WriteProfileTierLevel(BitWriter& w, std::uint32_t maxSubLayersMinus1) {
    // One block is 88 bits, or 11 bytes. The same block serves the general profile and the
    // sub-layers that carry one.
    const auto profileBlock = [&w] {
        w.U(2, 0).Flag(false).U(5, 1); // profile_space, tier, profile_idc
        w.U(32, 0x60000000);           // compatibility flags 1 and 2
        w.U(4, 0b1001);                // progressive, frame-only
        w.U(43, 0).Flag(false);        // reserved, inbld
    };
    profileBlock();
    w.U(8, 120); // general_level_idc
    for (std::uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        // All presence flags come before the first sub-layer block, so this pattern has to match
        // the condition in the last loop below.
        w.Flag(i % 2 == 1).Flag(true);
    }
    if (maxSubLayersMinus1 > 0) {
        // Pads the flag pairs to eight, 16 bits in total: with two sub-layers, six zero pairs
        // follow. Without sub-layers there is no padding at all.
        for (std::uint32_t i = maxSubLayersMinus1; i < 8; ++i) {
            w.U(2, 0);
        }
    }
    for (std::uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        if (i % 2 == 1) {
            profileBlock();
        }
        // The level differs for each sub-layer.
        w.U(8, 90 + i);
    }
}

void WriteSubLayerOrdering(BitWriter& w, bool perLayer, std::uint32_t maxSubLayersMinus1) {
    w.Flag(perLayer);
    // Without per-layer ordering a single triple stands for all sub-layers. With it, a
    // maxSubLayersMinus1 of 2 gives three triples.
    const std::uint32_t triples = perLayer ? maxSubLayersMinus1 + 1 : 1;
    for (std::uint32_t i = 0; i < triples; ++i) {
        w.Ue(4).Ue(2).Ue(5);
    }
}

void WriteScalingListData(BitWriter& w, std::int32_t coefficient, int period) {
    constexpr std::array<int, 4> kMatrices = {6, 6, 6, 2};
    constexpr std::array<int, 4> kCoded = {16, 64, 64, 64};
    for (int sizeId = 0; sizeId < 4; ++sizeId) {
        for (int matrix = 0; matrix < kMatrices[sizeId]; ++matrix) {
            // Alternate between a predicted and an explicit list.
            const bool explicitList = matrix % 2 == 0;
            w.Flag(explicitList);
            // A predicted list carries only its delta, no coefficients. Matrix 0 is explicit, so
            // there is something to refer back to.
            if (!explicitList) {
                w.Ue(1); // scaling_list_pred_matrix_id_delta
                continue;
            }
            if (sizeId >= 2) {
                w.Se(-5); // scaling_list_dc_coef_minus8
            }
            for (int i = 0; i < kCoded[sizeId]; ++i) {
                // The values are differences between neighbouring coefficients. With period 4 and
                // coefficient 3 they run 3, 0, 0, 0, -3, 0, 0, 0, 3, so the running value swings
                // back instead of drifting. The period must not be 0.
                w.Se(i % period != 0 ? 0 : (i / period) % 2 == 0 ? coefficient : -coefficient);
            }
        }
    }
}

void WriteDefaultRefPicSets(BitWriter& w) {
    w.Ue(2);
    // Steps are distances between neighbouring pictures, so {1, 2} means the offsets -1 and -3.
    // The second set passes true because only sets after the first carry the prediction flag.
    WriteExplicitRefPicSet(w, false, {1, 2}, {1});
    WriteExplicitRefPicSet(w, true, {4}, {});
}

// The VUI after the aspect ratio.
void WriteVuiRest(BitWriter& w, const VuiFields& vui) {
    w.Flag(true).Flag(true);               // overscan_info_present_flag, overscan_appropriate_flag
    w.Flag(true).U(3, 5).Flag(false);      // video_signal_type_present_flag, format, range
    w.Flag(true).U(8, 1).U(8, 1).U(8, 1);  // colour_description_present_flag, BT.709
    w.Flag(true).Ue(1).Ue(2);              // chroma_loc_info_present_flag and both types
    w.Flag(false).Flag(false).Flag(false); // neutral, field, frame
    w.Flag(vui.defaultDisplayWindow.has_value());
    if (vui.defaultDisplayWindow) {
        for (const std::uint32_t offset : *vui.defaultDisplayWindow) {
            w.Ue(offset);
        }
    }
    w.Flag(vui.timing.has_value());
    if (vui.timing) {
        w.U(32, vui.timing->unitsInTick).U(32, vui.timing->timeScale);
        // As this flag is false, no tick count follows it.
        w.Flag(false); // vui_poc_proportional_to_timing_flag
    }
    w.Flag(false).Flag(false); // hrd, bitstream restriction
}

} // namespace

void WriteExplicitRefPicSet(BitWriter& w, bool inSetAfterFirst,
                            const std::vector<std::uint32_t>& negativeSteps,
                            const std::vector<std::uint32_t>& positiveSteps) {
    if (inSetAfterFirst) {
        w.Flag(false); // inter_ref_pic_set_prediction_flag
    }
    w.Ue(negativeSteps.size()).Ue(positiveSteps.size());
    for (const std::uint32_t step : negativeSteps) {
        // The syntax stores the step less one, so a step must be at least 1; 0 would wrap to 2^32
        // - 1. Negative pictures are marked as used by the current picture, positive ones as
        // unused.
        w.Ue(step - 1).Flag(true);
    }
    for (const std::uint32_t step : positiveSteps) {
        w.Ue(step - 1).Flag(false);
    }
}

std::vector<std::uint8_t> WriteVps(const VpsFields& f) {
    BitWriter w;
    w.U(4, 0).Flag(true).Flag(true).U(6, 0); // id, base layer flags, max_layers_minus1
    w.U(3, f.maxSubLayersMinus1).Flag(true).U(16, 0xFFFF);
    WriteProfileTierLevel(w, f.maxSubLayersMinus1);
    WriteSubLayerOrdering(w, f.subLayerOrderingPerLayer, f.maxSubLayersMinus1);
    // The field has six bits, while the loop below uses the full value, so maxLayerId must not
    // exceed 63 or the flags no longer match it.
    w.U(6, f.maxLayerId).Ue(f.numLayerSetsMinus1);
    // Set 0 is implied and not written, so the loop starts at 1. Each further set writes
    // maxLayerId + 1 flags and includes layer 0 alone.
    for (std::uint32_t set = 1; set <= f.numLayerSetsMinus1; ++set) {
        for (std::uint32_t layer = 0; layer <= f.maxLayerId; ++layer) {
            w.Flag(layer == 0);
        }
    }
    w.Flag(f.timing.has_value());
    if (f.timing) {
        w.U(32, f.timing->unitsInTick).U(32, f.timing->timeScale);
        w.Flag(f.timing->numTicksPocDiffOneMinus1.has_value());
        if (f.timing->numTicksPocDiffOneMinus1) {
            w.Ue(*f.timing->numTicksPocDiffOneMinus1);
        }
        // Belongs to the timing block: without timing, this count must not be written either.
        w.Ue(0); // vps_num_hrd_parameters
    }
    w.Flag(false); // vps_extension_flag
    return w.TrailingBits().Bytes();
}

std::vector<std::uint8_t> WriteSps(const SpsFields& f) {
    BitWriter w;
    w.U(4, 0).U(3, f.maxSubLayersMinus1).Flag(true);
    WriteProfileTierLevel(w, f.maxSubLayersMinus1);
    w.Ue(0).Ue(f.chromaFormatIdc); // sps_seq_parameter_set_id
    // The syntax has this flag only for 4:4:4. Writing it for another format would shift every
    // later field by one bit.
    if (f.chromaFormatIdc == 3) {
        w.Flag(f.separateColourPlanes);
    }
    w.Ue(f.width).Ue(f.height);
    w.Flag(f.conformanceWindow.has_value());
    if (f.conformanceWindow) {
        for (const std::uint32_t offset : *f.conformanceWindow) {
            w.Ue(offset);
        }
    }
    w.Ue(2).Ue(2).Ue(f.log2MaxPocLsbMinus4); // 10-bit luma and chroma
    WriteSubLayerOrdering(w, f.subLayerOrderingPerLayer, f.maxSubLayersMinus1);
    w.Ue(f.log2MinCbSizeMinus3).Ue(3).Ue(0).Ue(3).Ue(1).Ue(1); // block sizes, transform depths
    w.Flag(f.scalingListData);                                 // scaling_list_enabled_flag
    if (f.scalingListData) {
        // The second flag says that the lists follow in the SPS itself; without it a reader would
        // take the default lists.
        w.Flag(true);
        WriteScalingListData(w, f.scalingCoefficient, f.scalingCoefficientPeriod);
    }
    w.Flag(true).Flag(true).Flag(f.pcm); // amp, sao, pcm
    if (f.pcm) {
        // Sample depths are stored less one, so 7 means 8 bits.
        w.U(4, 7).U(4, 7).Ue(0).Ue(1).Flag(true);
    }
    if (f.shortTermRefPicSets) {
        // The callback replaces the whole section, so it has to write the number of sets first, as
        // the default does.
        f.shortTermRefPicSets(w);
    } else {
        WriteDefaultRefPicSets(w);
    }
    w.Flag(f.longTermPocLsbs.has_value());
    if (f.longTermPocLsbs) {
        w.Ue(f.longTermPocLsbs->size());
        // Must equal the width announced earlier by log2MaxPocLsbMinus4: 4 there means 8 bits
        // here. U drops higher bits of a larger value.
        const int bits = static_cast<int>(f.log2MaxPocLsbMinus4) + 4;
        for (const std::uint32_t lsb : *f.longTermPocLsbs) {
            w.U(bits, lsb).Flag(true);
        }
    }
    w.Flag(true).Flag(true); // temporal mvp, strong intra smoothing
    w.Flag(f.vui.has_value());
    if (f.vui) {
        w.Flag(f.vui->aspectRatioInfo);
        if (f.vui->aspectRatioInfo) {
            w.U(8, f.vui->aspectRatioIdc);
            // 255 is the extended aspect ratio, the one value followed by an explicit width and
            // height.
            if (f.vui->aspectRatioIdc == 255) {
                w.U(16, f.vui->sarWidth).U(16, f.vui->sarHeight);
            }
        }
        WriteVuiRest(w, *f.vui);
    }
    w.Flag(false); // sps_extension_present_flag
    // Bytes returns a reference into the local writer; returning by value copies the payload
    // before the writer is destroyed.
    return w.TrailingBits().Bytes();
}

std::vector<std::uint8_t> NalUnit(nal::HevcUnitType type, const std::vector<std::uint8_t>& rbsp) {
    // forbidden_zero_bit 0, nuh_layer_id 0, nuh_temporal_id_plus1 1 (7.3.1.2).
    const auto firstHeaderByte = static_cast<std::uint8_t>(static_cast<unsigned>(type) << 1);
    const std::uint8_t header[] = {0x00, 0x00, 0x00, 0x01, firstHeaderByte, 0x01};
    return flvtest::NalUnitOf(header, rbsp);
}

std::vector<std::uint8_t> PpsRbsp() {
    return {0xC1, 0x72, 0xB4, 0x62, 0x40};
}

} // namespace hevctest
