// The picture of a parameter set in the video format block: coded and displayed size, the
// metadata size and frame rate taken only when they fit the stream, the picture aspect ratio.
#include "flv/video_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>

namespace {

// 1920x1080 coded as 1088 lines, 25 frames per second in the VUI.
CodedPicture Hd1080() {
    CodedPicture picture;
    picture.codedWidth = 1920;
    picture.codedHeight = 1088;
    picture.displayWidth = 1920;
    picture.displayHeight = 1080;
    picture.frameRate = 25.0;
    return picture;
}

CodedPicture Uncropped1088() {
    CodedPicture picture = Hd1080();
    picture.displayHeight = 1088;
    return picture;
}

// 160x120 coded as 160x128 with the bottom 8 lines cropped.
CodedPicture Qqvga() {
    CodedPicture picture;
    picture.codedWidth = 160;
    picture.codedHeight = 128;
    picture.displayWidth = 160;
    picture.displayHeight = 120;
    picture.frameRate = 25.0;
    return picture;
}

FilterMetadataValues Metadata(double width, double height, double frameRate = 1.0) {
    FilterMetadataValues metadata;
    metadata.width = width;
    metadata.height = height;
    metadata.frameRate = frameRate;
    return metadata;
}

struct SizeCase {
    const char* name;
    friend void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }
    CodedPicture picture;
    FilterMetadataValues metadata;
    LONG displayWidth, displayHeight;
};

class VideoPictureSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(VideoPictureSizeTest, DisplayedSizeAndCodedBitmap) {
    VIDEOINFOHEADER2 header{};
    FillPicture(header, GetParam().picture, GetParam().metadata, 0.0);
    EXPECT_EQ(header.bmiHeader.biWidth, static_cast<LONG>(GetParam().picture.codedWidth));
    EXPECT_EQ(header.bmiHeader.biHeight, static_cast<LONG>(GetParam().picture.codedHeight));
    EXPECT_EQ(header.rcSource.left, 0);
    EXPECT_EQ(header.rcSource.top, 0);
    EXPECT_EQ(header.rcSource.right, GetParam().displayWidth);
    EXPECT_EQ(header.rcSource.bottom, GetParam().displayHeight);
    EXPECT_EQ(header.rcTarget.right, GetParam().displayWidth);
    EXPECT_EQ(header.rcTarget.bottom, GetParam().displayHeight);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VideoPictureSizeTest,
    testing::Values(
        SizeCase{"NoMetadata", Hd1080(), Metadata(0, 0), 1920, 1080},
        SizeCase{"MetadataAgrees", Hd1080(), Metadata(1920, 1080), 1920, 1080},
        // An encoder that codes 1088 lines without cropping them: the muxer's 1080 wins.
        SizeCase{"MetadataCropsTheLastMacroblock", Uncropped1088(), Metadata(1920, 1080), 1920,
                 1080},
        SizeCase{"MetadataHeightOnly", Uncropped1088(), Metadata(0, 1080), 1920, 1080},
        SizeCase{"MetadataLargerThanTheCropping", Hd1080(), Metadata(1920, 1088), 1920, 1080},
        SizeCase{"MetadataLargerThanCoded", Uncropped1088(), Metadata(3840, 2160), 1920, 1088},
        SizeCase{"MetadataAWholeMacroblockSmaller", Uncropped1088(), Metadata(1904, 1080), 1920,
                 1088},
        // flvmeta's 16x160 for a 160x120 stream.
        SizeCase{"FlvmetaNonsense", Qqvga(), Metadata(16, 160), 160, 120},
        SizeCase{"OneBadDimensionSpoilsBoth", Uncropped1088(), Metadata(1000, 1080), 1920, 1088},
        SizeCase{"NotANumber", Hd1080(), Metadata(std::nan(""), 1080), 1920, 1080}),
    [](const testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

TEST(VideoPictureTest, AspectRatioFromTheDisplayedSizeAndTheSampleAspectRatio) {
    struct Case {
        CodedPicture picture;
        std::uint32_t sarWidth, sarHeight;
        DWORD x, y;
    };
    CodedPicture odd;
    odd.codedWidth = 336;
    odd.codedHeight = 256;
    odd.displayWidth = 322;
    odd.displayHeight = 242;
    const Case cases[] = {
        {Hd1080(), 1, 1, 16, 9}, {Uncropped1088(), 1, 1, 30, 17}, {Hd1080(), 4, 3, 64, 27},
        {odd, 1, 1, 161, 121},   {odd, 12, 11, 1932, 1331},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << &c - &cases[0]);
        CodedPicture picture = c.picture;
        picture.sarWidth = c.sarWidth;
        picture.sarHeight = c.sarHeight;
        VIDEOINFOHEADER2 header{};
        FillPicture(header, picture, {}, 0.0);
        EXPECT_EQ(header.dwPictAspectRatioX, c.x);
        EXPECT_EQ(header.dwPictAspectRatioY, c.y);
    }
}

TEST(VideoPictureTest, FrameRateSources) {
    struct Case {
        double stream;   // from the VUI, 0 for none
        double metadata; // 1.0 is the filter's "none"
        double fallback;
        double chosen;
    };
    const Case cases[] = {
        {25.0, 1.0, 0.0, 25.0},                // the VUI alone
        {0.0, 25.0, 0.0, 25.0},                // the metadata alone
        {0.0, 1.0, 0.0, 0.0},                  // nothing: unknown
        {0.0, 1.0, 29.97, 29.97},              // nothing: the HEVC default
        {30000.0 / 1001.0, 29.97, 0.0, 29.97}, // the metadata, rounded, agrees: it stands
        {25.0, 25.5, 0.0, 25.0},               // flvmeta's 25.5 over a 25 stream
        {25.0, 50.0, 0.0, 25.0},               // a contradiction: the stream decides
        {25.0, 0.5, 0.0, 25.0},                // not above 1: no metadata rate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << &c - &cases[0]);
        CodedPicture picture = Hd1080();
        picture.frameRate = c.stream;
        EXPECT_DOUBLE_EQ(ChooseFrameRate(picture, Metadata(0, 0, c.metadata), c.fallback),
                         c.chosen);
    }
    EXPECT_EQ(FrameDuration(25.0), 400000);
    EXPECT_EQ(FrameDuration(30000.0 / 1001.0), 333666);
    EXPECT_EQ(FrameDuration(0.0), 0);
    EXPECT_EQ(FrameDuration(1e-9), INT32_MAX);
}

TEST(VideoPictureTest, WithoutACodedSizeTheMetadataSizeIsTheBitmap) {
    VIDEOINFOHEADER2 header{};
    FillPicture(header, CodedPicture{}, Metadata(640, 360, 30.0), 0.0);
    EXPECT_EQ(header.bmiHeader.biWidth, 640);
    EXPECT_EQ(header.bmiHeader.biHeight, 360);
    EXPECT_EQ(header.rcSource.right, 0);
    EXPECT_EQ(header.dwPictAspectRatioX, 0u);
    EXPECT_EQ(header.AvgTimePerFrame, 333333);
}

} // namespace
