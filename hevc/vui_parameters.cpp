#include "hevc/vui_parameters.h"

#include "hevc/timing_info.h"
#include "nal/sample_aspect_ratio.h"

#include <cstdint>

namespace {

constexpr std::int32_t kVideoFormatBits = 3;
constexpr std::int32_t kColourDescriptionBits = 24; // primaries, transfer, matrix: u(8) each
constexpr std::int32_t kDefaultDisplayWindowOffsets = 4;

// neutral_chroma_indication_flag to the default display window, which only H.265 has.
void SkipPictureStructureFields(CBitRing& reader) {
    reader.ReadBits(1); // neutral_chroma_indication_flag
    reader.ReadBits(1); // field_seq_flag
    reader.ReadBits(1); // frame_field_info_present_flag
    // The default display window is a hint for displays; FFmpeg and decoders crop by the
    // conformance window only, so it is passed over.
    if (reader.ReadBits(1) != 0) {
        for (std::int32_t i = 0; i < kDefaultDisplayWindowOffsets; ++i) {
            reader.ReadUe();
        }
    }
}

} // namespace

nal::SampleAspectRatio ReadVuiAspectRatio(CBitRing& reader) {
    if (reader.ReadBits(1) == 0) { // aspect_ratio_info_present_flag
        return {};
    }
    const std::uint32_t idc = reader.ReadBits(nal::kAspectRatioIdcBits);
    if (idc != nal::kExtendedSar) {
        return nal::PredefinedSampleAspectRatio(idc);
    }
    const std::uint32_t sarWidth = reader.ReadBits(nal::kSarTermBits);
    return nal::ExtendedSampleAspectRatio(sarWidth, reader.ReadBits(nal::kSarTermBits));
}

void SkipVuiSignalFields(CBitRing& reader) {
    if (reader.ReadBits(1) != 0) { // overscan_info_present_flag
        reader.ReadBits(1);        // overscan_appropriate_flag
    }
    if (reader.ReadBits(1) != 0) { // video_signal_type_present_flag
        reader.ReadBits(kVideoFormatBits);
        reader.ReadBits(1);            // video_full_range_flag
        if (reader.ReadBits(1) != 0) { // colour_description_present_flag
            reader.ReadBits(kColourDescriptionBits);
        }
    }
    if (reader.ReadBits(1) != 0) { // chroma_loc_info_present_flag
        reader.ReadUe();
        reader.ReadUe();
    }
}

void ReadVui(CBitRing& reader, HevcSequenceInfo& info) {
    const nal::SampleAspectRatio sar = ReadVuiAspectRatio(reader);
    info.sarWidth = sar.width;
    info.sarHeight = sar.height;
    SkipVuiSignalFields(reader);
    SkipPictureStructureFields(reader);
    if (reader.ReadBits(1) != 0) {                       // vui_timing_info_present_flag
        static_cast<void>(ReadTimingRate(reader, info)); // nothing after it is read
    }
}
