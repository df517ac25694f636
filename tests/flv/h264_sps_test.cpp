// H.264 SPS reading: coded size, frame cropping by chroma format and field coding, the sample
// aspect ratio (Table E-1 and extended), VUI timing, emulation prevention and short units.
#include "flv/h264_sps.h"

#include "tests/support/byte_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <ostream>

namespace {

using flvtest::BitWriter;
using flvtest::Bytes;

struct Timing {
    std::uint32_t unitsInTick;
    std::uint32_t timeScale;
};

struct SpsFields {
    int profile = 100;
    int chromaFormatIdc = 1;
    bool separateColourPlanes = false;
    int widthMbs = 120;
    int heightMapUnits = 68;
    int frameMbsOnly = 1;
    std::optional<std::array<int, 4>> crop; // left, right, top, bottom in crop units
    bool vui = true;
    std::optional<int> aspectRatioIdc;
    int sarWidth = 0;
    int sarHeight = 0;
    std::optional<Timing> timing;
    std::int64_t scalingDelta = -8; // the one delta of scaling list 0
};

// The RBSP of 7.3.2.1.1 with every element the reader passes over set to a non-trivial value.
Bytes WriteRbsp(const SpsFields& f) {
    BitWriter w;
    w.Bits(static_cast<std::uint64_t>(f.profile), 8).Bits(0, 8).Bits(40, 8).Ue(0);
    if (f.profile >= 100) {
        w.Ue(static_cast<std::uint64_t>(f.chromaFormatIdc));
        if (f.chromaFormatIdc == 3) {
            w.Bits(f.separateColourPlanes ? 1 : 0, 1);
        }
        w.Ue(2).Ue(2).Bits(0, 1);                   // 10-bit, no transform bypass
        w.Bits(1, 1).Bits(1, 1).Se(f.scalingDelta); // scaling matrix, list 0 stops on 0
        w.Bits(0, 7);                               // lists 1 to 7 absent
    }
    w.Ue(2).Ue(0).Ue(5); // frame_num bits, POC type 0 and its lsb
    w.Ue(4).Bits(0, 1);  // max_num_ref_frames, gaps
    w.Ue(static_cast<std::uint64_t>(f.widthMbs - 1))
        .Ue(static_cast<std::uint64_t>(f.heightMapUnits - 1));
    w.Bits(static_cast<std::uint64_t>(f.frameMbsOnly), 1);
    if (f.frameMbsOnly == 0) {
        w.Bits(1, 1); // mb_adaptive_frame_field_flag
    }
    w.Bits(1, 1); // direct_8x8_inference_flag
    w.Bits(f.crop ? 1 : 0, 1);
    if (f.crop) {
        for (const int offset : *f.crop) {
            w.Ue(static_cast<std::uint64_t>(offset));
        }
    }
    w.Bits(f.vui ? 1 : 0, 1);
    if (f.vui) {
        w.Bits(f.aspectRatioIdc ? 1 : 0, 1);
        if (f.aspectRatioIdc) {
            w.Bits(static_cast<std::uint64_t>(*f.aspectRatioIdc), 8);
            if (*f.aspectRatioIdc == 255) {
                w.Bits(static_cast<std::uint64_t>(f.sarWidth), 16)
                    .Bits(static_cast<std::uint64_t>(f.sarHeight), 16);
            }
        }
        w.Bits(1, 1).Bits(0, 1); // overscan present, not appropriate
        w.Bits(1, 1).Bits(5, 3).Bits(0, 1).Bits(1, 1).Bits(0x010101, 24); // signal type
        w.Bits(1, 1).Ue(1).Ue(1);                                         // chroma sample locations
        w.Bits(f.timing ? 1 : 0, 1);
        if (f.timing) {
            w.Bits(f.timing->unitsInTick, 32).Bits(f.timing->timeScale, 32).Bits(1, 1);
        }
        w.Bits(0, 1).Bits(0, 1).Bits(0, 1).Bits(0, 1); // no HRD, no pic_struct, no restriction
    }
    w.Bits(1, 1); // rbsp_stop_one_bit
    return w.Take();
}

// The NAL unit: header 0x67, then the RBSP with emulation prevention bytes (7.4.1).
Bytes SpsUnit(const SpsFields& fields) {
    return flvtest::NalUnitOf(Bytes{0x67}, WriteRbsp(fields));
}

struct Expected {
    DWORD width, height, displayWidth, displayHeight, sarWidth, sarHeight;
    double frameRate;
};

struct SpsCase {
    const char* name;
    friend void PrintTo(const SpsCase& c, std::ostream* os) { *os << c.name; }
    SpsFields fields;
    Expected expected;
};

SpsFields With(void (*change)(SpsFields&)) {
    SpsFields fields;
    change(fields);
    return fields;
}

class H264SpsTest : public testing::TestWithParam<SpsCase> {};

TEST_P(H264SpsTest, ReadsThePicture) {
    const H264SpsInfo sps = ReadH264Sps(SpsUnit(GetParam().fields));
    const Expected& e = GetParam().expected;
    EXPECT_EQ(sps.width, e.width);
    EXPECT_EQ(sps.height, e.height);
    EXPECT_EQ(sps.width - sps.cropLeft - sps.cropRight, e.displayWidth);
    EXPECT_EQ(sps.height - sps.cropTop - sps.cropBottom, e.displayHeight);
    EXPECT_EQ(sps.sarWidth, e.sarWidth);
    EXPECT_EQ(sps.sarHeight, e.sarHeight);
    EXPECT_DOUBLE_EQ(sps.frameRate, e.frameRate);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, H264SpsTest,
    testing::Values(
        SpsCase{"Plain1088", SpsFields{}, {1920, 1088, 1920, 1088, 1, 1, 0.0}},
        // Far outside its range, yet 0 modulo 256 with the running scale: the list stops.
        SpsCase{"ScalingDeltaBeyondItsRange",
                With([](SpsFields& f) { f.scalingDelta = 2147483640; }),
                {1920, 1088, 1920, 1088, 1, 1, 0.0}},
        // 1080p as x264 codes it: 4 chroma lines (8 luma) cropped at the bottom.
        SpsCase{"Crop1080",
                With([](SpsFields& f) {
                    f.crop = {{0, 0, 0, 4}};
                }),
                {1920, 1088, 1920, 1080, 1, 1, 0.0}},
        // 322x242 in 4:2:0: 336x256 coded, 7 and 7 chroma units cropped.
        SpsCase{"Odd420",
                With([](SpsFields& f) {
                    f.widthMbs = 21;
                    f.heightMapUnits = 16;
                    f.crop = {{0, 7, 0, 7}};
                }),
                {336, 256, 322, 242, 1, 1, 0.0}},
        SpsCase{"Odd422",
                With([](SpsFields& f) {
                    f.chromaFormatIdc = 2;
                    f.widthMbs = 21;
                    f.heightMapUnits = 16;
                    f.crop = {{0, 7, 0, 14}};
                }),
                {336, 256, 322, 242, 1, 1, 0.0}},
        SpsCase{"Odd444",
                With([](SpsFields& f) {
                    f.chromaFormatIdc = 3;
                    f.widthMbs = 21;
                    f.heightMapUnits = 16;
                    f.crop = {{1, 13, 2, 12}};
                }),
                {336, 256, 322, 242, 1, 1, 0.0}},
        SpsCase{"SeparatePlanes",
                With([](SpsFields& f) {
                    f.chromaFormatIdc = 3;
                    f.separateColourPlanes = true;
                    f.crop = {{0, 0, 0, 8}};
                }),
                {1920, 1088, 1920, 1080, 1, 1, 0.0}},
        SpsCase{"Monochrome",
                With([](SpsFields& f) {
                    f.chromaFormatIdc = 0;
                    f.crop = {{0, 0, 0, 8}};
                }),
                {1920, 1088, 1920, 1080, 1, 1, 0.0}},
        // Main profile: 4:2:0 without its fields. Fields: each crop unit is 2 field lines.
        SpsCase{"Interlaced576",
                With([](SpsFields& f) {
                    f.profile = 77;
                    f.widthMbs = 45;
                    f.heightMapUnits = 18;
                    f.frameMbsOnly = 0;
                    f.crop = {{0, 0, 0, 2}};
                }),
                {720, 576, 720, 568, 1, 1, 0.0}},
        SpsCase{"CropLeavingNothing",
                With([](SpsFields& f) {
                    f.crop = {{480, 480, 0, 0}};
                }),
                {1920, 1088, 1920, 1088, 1, 1, 0.0}},
        SpsCase{"Sar16To11",
                With([](SpsFields& f) { f.aspectRatioIdc = 4; }),
                {1920, 1088, 1920, 1088, 16, 11, 0.0}},
        SpsCase{"Sar160To99",
                With([](SpsFields& f) { f.aspectRatioIdc = 13; }),
                {1920, 1088, 1920, 1088, 160, 99, 0.0}},
        SpsCase{"Sar2To1",
                With([](SpsFields& f) { f.aspectRatioIdc = 16; }),
                {1920, 1088, 1920, 1088, 2, 1, 0.0}},
        SpsCase{"SarReserved",
                With([](SpsFields& f) { f.aspectRatioIdc = 100; }),
                {1920, 1088, 1920, 1088, 1, 1, 0.0}},
        SpsCase{"SarExtended",
                With([](SpsFields& f) {
                    f.aspectRatioIdc = 255;
                    f.sarWidth = 64;
                    f.sarHeight = 45;
                }),
                {1920, 1088, 1920, 1088, 64, 45, 0.0}},
        SpsCase{"SarExtendedZero",
                With([](SpsFields& f) {
                    f.aspectRatioIdc = 255;
                    f.sarWidth = 0;
                    f.sarHeight = 45;
                }),
                {1920, 1088, 1920, 1088, 1, 1, 0.0}},
        // x264's timing: a tick is a field, two per frame. 1 unit per tick needs emulation
        // prevention (00 00 00 01).
        SpsCase{"Timing25",
                With([](SpsFields& f) {
                    f.timing = Timing{1, 50};
                }),
                {1920, 1088, 1920, 1088, 1, 1, 25.0}},
        SpsCase{"Timing2997",
                With([](SpsFields& f) {
                    f.timing = Timing{1001, 60000};
                }),
                {1920, 1088, 1920, 1088, 1, 1, 30000.0 / 1001.0}},
        SpsCase{"TimingZeroTick",
                With(
                    [](SpsFields& f) {
                        f.timing = Timing{0, 50};
                    }),
                {1920, 1088, 1920, 1088, 1, 1, 0.0}},
        SpsCase{"EverythingWithBaseline",
                With(
                    [](SpsFields& f) {
                        f.profile = 66;
                        f.widthMbs = 20;
                        f.heightMapUnits = 15;
                        f.crop = {{0, 0, 0, 0}};
                        f.aspectRatioIdc = 2;
                        f.timing = Timing{1, 60};
                    }),
                {320, 240, 320, 240, 12, 11, 30.0}}),
    [](const testing::TestParamInfo<SpsCase>& info) { return info.param.name; });

TEST(H264SpsTest, ShortAndCutUnitsAreSafe) {
    const Bytes unit = SpsUnit(With([](SpsFields& f) { f.timing = Timing{1, 50}; }));
    for (std::size_t size = 0; size <= unit.size(); ++size) {
        SCOPED_TRACE(::testing::Message() << "size " << size);
        const H264SpsInfo sps = ReadH264Sps(std::span<const BYTE>(unit).first(size));
        EXPECT_LE(sps.width, 1920u);   // the missing bits read as 0
        EXPECT_GE(sps.frameRate, 0.0); // a cut time_scale reads short
    }
    EXPECT_EQ(ReadH264Sps(unit).frameRate, 25.0);
}

} // namespace
