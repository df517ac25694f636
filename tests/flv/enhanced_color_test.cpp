// colorInfo of enhanced video: the H.273 code points in the VIDEOINFOHEADER2 extended colour
// fields, the packet read by its packet type whatever its frame type, a colour before the pin
// in its type, a later change through the mid-stream change, resets.
#include "flv/color_control_flags.h"
#include "platform/sdk/enhanced_media_ids.h"
#include "platform/sdk/extended_color.h"
#include "platform/sdk/media_guids.h"
#include "tests/flv/enhanced_codec_samples.h"
#include "tests/flv/flv_graph.h"
#include "tests/hevc/x265_parameter_sets.h"
#include "tests/support/enhanced_flv_builder.h"
#include "tests/support/flv_builder.h"

#include <gtest/gtest.h>

namespace {

using flvtest::Bytes;
using flvtest::FlvBuilder;
namespace amf = flvtest::amf;
using namespace enhancedtest;

// ReadColorInfo turns a packet into a colour, a reset or nothing, and ColorControlFlags packs a
// colour into the control flags of a VIDEOINFOHEADER2. The first two tests check these steps on
// bare packets; the last one plays whole files and follows the flags from the pin's type to the
// types attached to samples. kPresent is part of each non-zero expectation, so 0 stands for no
// colour at all, not for a colour with unknown fields.
constexpr DWORD kPresent = kAmControlUsed | kAmControlColorInfoPresent;

// The order is matrix, primaries, transfer, while ColorConfig takes primaries, transfer, matrix
// after the depth, so the two argument lists of a case do not line up. A field of 0 means unknown
// and still leaves kPresent set.
DWORD Fields(DWORD matrix, DWORD primaries, DWORD transfer) {
    return kPresent | (matrix << kDxvaTransferMatrixShift) | (primaries << kDxvaPrimariesShift) |
           (transfer << kDxvaTransferFunctionShift);
}

Bytes ColorConfig(double depth, double primaries, double transfer, double matrix) {
    return amf::Object({{"bitDepth", amf::Number(depth)},
                        {"colorPrimaries", amf::Number(primaries)},
                        {"transferCharacteristics", amf::Number(transfer)},
                        {"matrixCoefficients", amf::Number(matrix)}});
}

// Sets red x and the two luminances but no other mastering value, so that the reader has gaps to
// report.
Bytes Hdr10() {
    return flvtest::ColorInfoMetadata(
        {{"colorConfig", ColorConfig(10, 9, 16, 9)},
         {"hdrCll", amf::Object({{"maxFall", amf::Number(400)}, {"maxCLL", amf::Number(1000)}})},
         {"hdrMdcv", amf::Object({{"redX", amf::Number(0.708)},
                                  {"maxLuminance", amf::Number(1000)},
                                  {"minLuminance", amf::Number(0.0001)}})}});
}

TEST(EnhancedColorTest, CodePointsMapOntoTheExtendedFormatFields) {
    struct Case {
        const char* name;
        Bytes config;
        DWORD flags;
    };
    // With the same matrix code 9, a depth of 10 gives the 10-bit BT.2020 matrix and 12 the 12-bit
    // one. One known code is enough to keep the present flags, as in the sRGB row, but three
    // unknown ones give plain 0.
    const Case cases[] = {
        {"BT.709", ColorConfig(8, 1, 1, 1),
         Fields(kDxvaMatrixBt709, kDxvaPrimariesBt709, kDxvaTransfer709)},
        {"BT.601 625", ColorConfig(8, 5, 6, 5),
         Fields(kDxvaMatrixBt601, kDxvaPrimariesBt470SysBg, kDxvaTransfer709)},
        {"HDR10", ColorConfig(10, 9, 16, 9),
         Fields(kDxvaMatrixBt2020_10, kDxvaPrimariesBt2020, kDxvaTransfer2084)},
        {"HLG 12-bit", ColorConfig(12, 9, 18, 9),
         Fields(kDxvaMatrixBt2020_12, kDxvaPrimariesBt2020, kDxvaTransferHlg)},
        // Codes with no counterpart (P3-D65, identity matrix) stay unknown.
        {"P3-D65 sRGB", ColorConfig(8, 12, 13, 0), Fields(0, 0, kDxvaTransferSrgb)},
        {"unspecified", ColorConfig(8, 2, 2, 2), 0},
        {"out of range", ColorConfig(8, 1e300, -1, 1.5), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ColorInfo> color =
            ReadColorInfo(flvtest::ColorInfoMetadata({{"colorConfig", c.config}}));
        // Unusable codes such as 1e300, -1 or 1.5 do not make the packet unreadable; they just
        // contribute no flags.
        ASSERT_TRUE(color.has_value());
        EXPECT_EQ(ColorControlFlags(*color), c.flags);
    }
}

TEST(EnhancedColorTest, PacketsAreReadAsColourResetOrNothing) {
    const std::optional<ColorInfo> hdr = ReadColorInfo(Hdr10());
    ASSERT_TRUE(hdr.has_value());
    EXPECT_EQ(hdr->maxCll, 1000.0);
    EXPECT_EQ(hdr->maxFall, 400.0);
    // mastering has fixed slots: red x is 0 and the maximum luminance 8. A slot that the packet
    // leaves out stays empty instead of reading as 0.
    EXPECT_EQ(hdr->mastering[0], 0.708);
    EXPECT_EQ(hdr->mastering[8], 1000.0);
    EXPECT_FALSE(hdr->mastering[1].has_value());
    Bytes undefined = amf::String("colorInfo");
    const Bytes u = amf::Undefined();
    undefined.insert(undefined.end(), u.begin(), u.end());
    // An empty object and an undefined value both mean a reset, which is a ColorInfo that is
    // present but empty. No value at all, as in the checks after the loop, means that the packet
    // held no readable colorInfo.
    for (const Bytes& reset : {flvtest::ColorInfoMetadata({}), undefined}) {
        const std::optional<ColorInfo> color = ReadColorInfo(reset);
        ASSERT_TRUE(color.has_value());
        EXPECT_TRUE(color->Empty());
    }
    EXPECT_FALSE(ReadColorInfo(amf::String("otherInfo")).has_value());
    EXPECT_FALSE(ReadColorInfo({}).has_value());
    // A string that claims 0xFFFF bytes but has one, so the length must be checked against the
    // data before the name is read.
    EXPECT_FALSE(ReadColorInfo(Bytes{0x02, 0xFF, 0xFF, 'c'}).has_value());
}

DWORD ControlFlags(const CMediaType& type) {
    // Works for the hvc1 row too, whose format block is an MPEG2VIDEOINFO, because that structure
    // begins with a VIDEOINFOHEADER2.
    return FormatOfBlock<VIDEOINFOHEADER2>(type).dwControlFlags;
}

// A colorInfo before the SequenceStart (frame type 5 here, 0 for the change) is in the pin's
// type; a change before frame 2 reaches that frame as a new type; a reset clears the fields.
TEST(EnhancedColorTest, ColourReachesTheTypeAndChangesMidStream) {
    const std::vector<Bytes> units = flvtest::SplitStartCodes(hevctest::kX265Cif25);
    struct Codec {
        const char* name;
        std::uint32_t fourcc;
        Bytes start;
        Bytes frame;
        GUID formatType;
    };
    const Codec codecs[] = {
        {"av01", kFourccAv01, kAv1c, kAv1KeyUnit, FORMAT_VideoInfo2},
        {"vp09", kFourccVp09, kVpcC, kVp9Key, FORMAT_VideoInfo2},
        {"hvc1", kFourccHvc1, flvtest::HevcDecoderConfig({units[0]}, {units[1]}, {units[2]}),
         Bytes{0, 0, 0, 3, 0x26, 0x01, 0xAF}, FORMAT_MPEG2Video},
    };
    const Bytes bt709 = flvtest::ColorInfoMetadata({{"colorConfig", ColorConfig(8, 1, 1, 1)}});
    for (const Codec& c : codecs) {
        SCOPED_TRACE(c.name);
        FlvBuilder b;
        b.Tag(kFlvTagVideo, 0, flvtest::EnhancedVideoBody(5, kVideoMetadata, c.fourcc, Hdr10()));
        b.Tag(kFlvTagVideo, 0,
              flvtest::EnhancedVideoBody(kFlvFrameKey, kVideoSequenceStart, c.fourcc, c.start));
        // Indexed by frame. Frame 0 has no entry because its colour came before the sequence
        // start, frame 1 changes to BT.709, frame 2 keeps that and frame 3 resets it.
        const Bytes* colours[] = {nullptr, &bt709, nullptr, nullptr};
        const Bytes reset = flvtest::ColorInfoMetadata({});
        colours[3] = &reset;
        for (std::uint32_t i = 0; i < 4; ++i) {
            if (colours[i]) {
                b.Tag(kFlvTagVideo, 33 * i,
                      flvtest::EnhancedVideoBody(0, kVideoMetadata, c.fourcc, *colours[i]));
            }
            b.Tag(kFlvTagVideo, 33 * i,
                  flvtest::EnhancedVideoBody(kFlvFrameKey, kVideoCodedFrames, c.fourcc, c.frame));
        }
        FlvGraph g(b.Build());
        ASSERT_EQ(g.Connect(), S_OK);
        const CMediaType first = g.Stream("Video").type;
        ASSERT_EQ(first.formattype, c.formatType);
        EXPECT_EQ(ControlFlags(first),
                  Fields(kDxvaMatrixBt2020_10, kDxvaPrimariesBt2020, kDxvaTransfer2084));
        ASSERT_TRUE(g.PlayToEnd());
        const ReceivedStream video = g.Stream("Video");
        // Eight tags went in; the sequence start and the three colour packets give no sample.
        ASSERT_EQ(video.samples.size(), 4u);
        EXPECT_FALSE(video.samples[0].mediaType.has_value());
        ASSERT_TRUE(video.samples[1].mediaType.has_value());
        EXPECT_EQ(ControlFlags(*video.samples[1].mediaType),
                  Fields(kDxvaMatrixBt709, kDxvaPrimariesBt709, kDxvaTransfer709));
        EXPECT_FALSE(video.samples[2].mediaType.has_value());
        ASSERT_TRUE(video.samples[3].mediaType.has_value());
        EXPECT_EQ(ControlFlags(*video.samples[3].mediaType), 0u);
    }
}

} // namespace
