// Video media types built from FLV video tags: H.263, VP6, AVC and HEVC records and sizes.
#include "flv/flv_format.h"
#include "flv/video_media_type.h"
#include "platform/sdk/formats.h"
#include "platform/sdk/media_guids.h"
#include "tests/flv/media_type_fixture.h"
#include "tests/hevc/x265_parameter_sets.h"
#include "tests/support/flv_builder.h"

#include <gtest/gtest.h>

namespace {

using flvtest::BitWriter;
using flvtest::Bytes;

// The tag data: sub-header byte then `payload`.
Bytes TagData(std::uint8_t codecId, const Bytes& payload) {
    // The high half of the byte is the frame type, here a key frame throughout, and the low half
    // the codec id: AVC, 7, gives 0x17.
    Bytes data = {static_cast<std::uint8_t>((kFlvFrameKey << 4) | codecId)};
    data.insert(data.end(), payload.begin(), payload.end());
    return data;
}

// What a builder produced, returned by value so that it outlives the reader on the tag data. The
// H.263 and VP6 helpers leave `config` untouched.
struct VideoResult {
    StreamVerdict verdict;
    CMediaType type;
    NalStreamConfig config;
};

VideoResult H263(const Bytes& payload) {
    TagDataReader r(TagData(kFlvCodecSorensonH263, payload));
    VideoResult v;
    v.verdict = BuildH263MediaType(*r.file, v.type);
    return v;
}

TEST(VideoMediaTypeTest, SorensonH263PictureSizes) {
    struct Case {
        Bytes header;
        LONG width, height;
    };
    // 17-bit start code 1, 5 + 8 bits skipped, then the 3-bit size code.
    const auto header = [](int code, std::uint64_t sizeBits = 0, int sizeBitCount = 0) {
        // Size code 0 is followed by two 8-bit dimensions and code 1 by two 16-bit ones: 0xA078 is
        // 160 by 120, 0x050002D0 is 1280 by 720. The other codes are passed without size bits; 2,
        // 3 and 6 stand for fixed sizes.
        return BitWriter()
            .Bits(1, 17)
            .Bits(0, 13)
            .Bits(code, 3)
            .Bits(sizeBits, sizeBitCount)
            .Bits(0, 16)
            .Take();
    };
    const Case cases[] = {
        {header(3), 176, 144},
        {header(0, 0xA078, 16), 160, 120},
        {header(1, 0x0500'02D0, 32), 1280, 720},
        {header(2), 352, 288},
        {header(6), 160, 120},
    };
    for (const auto& c : cases) {
        // The row number comes from the address of `c`, so the loop has to bind by reference; a
        // copy would give a meaningless number.
        SCOPED_TRACE(::testing::Message() << "row " << &c - &cases[0]);
        const auto v = H263(c.header);
        ASSERT_EQ(v.verdict, StreamVerdict::kOffered);
        EXPECT_EQ(v.type.subtype, kSubtypeFlv1);
        EXPECT_EQ(v.type.formattype, FORMAT_VideoInfo);
        // 48 bytes of VIDEOINFOHEADER fields and the 40-byte bitmap header, with nothing after
        // them.
        ASSERT_EQ(v.type.cbFormat, 88u);
        const auto vih = FormatOf<VIDEOINFOHEADER>(v.type);
        EXPECT_EQ(vih.bmiHeader.biWidth, c.width);
        EXPECT_EQ(vih.bmiHeader.biHeight, c.height);
        EXPECT_EQ(vih.bmiHeader.biCompression, MakeFourcc('F', 'L', 'V', '1'));
        EXPECT_EQ(vih.AvgTimePerFrame, 0);
    }
    // Refused for good: a size code that stands for no size, a width of 0, and a start code of 2
    // instead of 1.
    EXPECT_EQ(H263(header(7)).verdict, StreamVerdict::kNotWanted);
    EXPECT_EQ(H263(header(0, 0x00FF, 16)).verdict, StreamVerdict::kNotWanted);
    EXPECT_EQ(H263(BitWriter().Bits(2, 17).Bits(0, 32).Take()).verdict, StreamVerdict::kNotWanted);
}

VideoResult Vp6(std::uint8_t codecId, int frameMode, int rows, int columns, int displayedRows,
                int displayedColumns, int profile = 0) {
    // Lays out the frame header bit by bit. The first bit after the prefix is 0 for a key frame,
    // and what precedes the sizes varies: 24 more bits for the alpha codec, 16 more with profile
    // 0. The builder has to follow both to find the sizes, which count blocks of 16 pixels: 15
    // rows and 20 columns are 320x240.
    BitWriter w;
    w.Bits(0, 8); // adjustment
    if (codecId == kFlvCodecVp6Alpha) {
        w.Bits(0, 24);
    }
    w.Bits(frameMode, 1).Bits(0, 6).Bits(0, 1).Bits(0, 5).Bits(profile, 2).Bits(0, 1);
    if (profile == 0) {
        w.Bits(0, 16);
    }
    w.Bits(rows, 8).Bits(columns, 8).Bits(displayedRows, 8).Bits(displayedColumns, 8);
    TagDataReader r(TagData(codecId, w.Take()));
    VideoResult v;
    v.verdict = BuildVp6MediaType(*r.file, codecId, v.type);
    return v;
}

TEST(VideoMediaTypeTest, Vp6SizesAndTheDisplayedSizeBlock) {
    for (std::uint8_t codec : {kFlvCodecVp6, kFlvCodecVp6Alpha}) {
        SCOPED_TRACE(::testing::Message() << "codec " << int{codec});
        // A displayed size equal to the coded one and a displayed size of 0 come to the same:
        // nothing is cropped, and a plain VIDEOINFOHEADER is enough.
        for (const auto& [dr, dc] : {std::pair{15, 20}, std::pair{0, 0}}) {
            SCOPED_TRACE(::testing::Message() << dr << "x" << dc);
            const auto v = Vp6(codec, 0, 15, 20, dr, dc, codec == kFlvCodecVp6 ? 0 : 3);
            ASSERT_EQ(v.verdict, StreamVerdict::kOffered);
            EXPECT_EQ(v.type.subtype, kSubtypeFlv4);
            EXPECT_EQ(v.type.formattype, FORMAT_VideoInfo);
            ASSERT_EQ(v.type.cbFormat, 88u);
            const auto vih = FormatOf<VIDEOINFOHEADER>(v.type);
            EXPECT_EQ(vih.bmiHeader.biWidth, 320);
            EXPECT_EQ(vih.bmiHeader.biHeight, 240);
        }
    }
    // 19 displayed columns are 304 of the 320 coded pixels. VIDEOINFOHEADER has no field for an
    // aspect ratio, so the type becomes VIDEOINFOHEADER2: the displayed size goes there unreduced,
    // while the bitmap keeps the coded size.
    const auto cropped = Vp6(kFlvCodecVp6, 0, 15, 20, 15, 19);
    ASSERT_EQ(cropped.verdict, StreamVerdict::kOffered);
    EXPECT_EQ(cropped.type.formattype, FORMAT_VideoInfo2);
    ASSERT_EQ(cropped.type.cbFormat, 112u);
    const auto vih2 = FormatOf<VIDEOINFOHEADER2>(cropped.type);
    EXPECT_EQ(vih2.dwPictAspectRatioX, 304u);
    EXPECT_EQ(vih2.dwPictAspectRatioY, 240u);
    EXPECT_EQ(vih2.bmiHeader.biWidth, 320);
    EXPECT_EQ(vih2.bmiHeader.biHeight, 240);
    EXPECT_EQ(vih2.bmiHeader.biCompression, MakeFourcc('F', 'L', 'V', '4'));

    // Frame mode 1 is no key frame and offers no sizes, but the verdict leaves the stream open for
    // a later tag.
    EXPECT_EQ(Vp6(kFlvCodecVp6, 1, 15, 20, 15, 20).verdict, StreamVerdict::kWantedAgain);
}

// An H.264 SPS (ITU-T H.264 7.3.2.1.1) with the given profile and coded size, padded to
// `size` bytes when given.
Bytes Sps(int profile, int widthMbs, int heightMapUnits, int frameMbsOnly, std::size_t size = 0) {
    BitWriter w;
    w.Bits(0x67, 8).Bits(profile, 8).Bits(0, 8).Bits(40, 8).Ue(0);
    // Profile 100 carries the chroma format and bit depth fields here, 66 and 77 do not. A parser
    // that ignores the difference reads the sizes from the wrong bits.
    if (profile >= 100) {
        w.Ue(1).Ue(0).Ue(0).Bits(0, 1).Bits(0, 1);
    }
    // The sizes are written less one and count macroblocks of 16 pixels: a width of 120 is written
    // as 119 and read back as 1920.
    w.Ue(0).Ue(0).Ue(0).Ue(1).Bits(0, 1).Ue(widthMbs - 1).Ue(heightMapUnits - 1);
    w.Bits(frameMbsOnly, 1).Bits(1, 1).Bits(0, 1).Bits(1, 1); // direct_8x8, no crop, vui... stop
    Bytes sps = w.Take();
    // Padding only lengthens; a `size` below the natural length changes nothing.
    if (size > sps.size()) {
        sps.resize(size, 0);
    }
    return sps;
}

const Bytes kPps = {0x68, 0xCE, 0x38, 0x80};

VideoResult Avc(const Bytes& record, const FilterMetadataValues& meta, std::int32_t annexB) {
    // The packet type and a 3-byte composition time. With the sub-header byte they put the record
    // at offset 5 of the tag data, and the size passed to the builder counts from the sub-header
    // byte, not from the record.
    Bytes payload = {kFlvAvcSequenceHeader, 0, 0, 0};
    payload.insert(payload.end(), record.begin(), record.end());
    const Bytes data = TagData(kFlvCodecAvc, payload);
    TagDataReader r(data);
    VideoResult v;
    v.verdict = BuildAvcMediaType(*r.file, static_cast<std::uint32_t>(data.size()), meta, annexB,
                                  v.config, v.type);
    return v;
}

TEST(VideoMediaTypeTest, AvcSizeFromTheSpsOrTheMetadata) {
    const Bytes record = flvtest::AvcDecoderConfig({Sps(100, 120, 68, 1)}, {kPps});
    auto v = Avc(record, {}, 0);
    ASSERT_EQ(v.verdict, StreamVerdict::kOffered);
    EXPECT_EQ(v.type.subtype, kSubtypeAvc1);
    EXPECT_EQ(v.type.formattype, FORMAT_MPEG2Video);
    // The block has room for the whole record after 132 bytes of fixed fields; cbSequenceHeader
    // tells how many of those bytes are parameter sets.
    ASSERT_EQ(v.type.cbFormat, 132 + record.size());
    auto info = FormatOf<MPEG2VIDEOINFO>(v.type);
    EXPECT_EQ(info.hdr.bmiHeader.biWidth, 1920);
    EXPECT_EQ(info.hdr.bmiHeader.biHeight, 1088);
    EXPECT_EQ(info.hdr.rcSource.right, 1920);
    EXPECT_EQ(info.hdr.rcSource.bottom, 1088);
    EXPECT_EQ(info.hdr.dwPictAspectRatioX, 30u); // 1920:1088 reduced
    EXPECT_EQ(info.hdr.dwPictAspectRatioY, 17u);
    EXPECT_EQ(info.hdr.AvgTimePerFrame, 0); // no rate in the metadata or the VUI
    EXPECT_EQ(info.hdr.bmiHeader.biSize, 40u);
    EXPECT_EQ(info.hdr.bmiHeader.biPlanes, 1);
    EXPECT_EQ(info.hdr.bmiHeader.biBitCount, 24);
    EXPECT_EQ(info.dwProfile, 100u);
    EXPECT_EQ(info.dwLevel, 40u);
    EXPECT_EQ(info.dwFlags, 4u);
    EXPECT_EQ(v.config.nalLengthSize, 4);

    FilterMetadataValues meta;
    meta.width = 1920;
    meta.height = 1080;
    meta.frameRate = 25;
    meta.videoDataRate = 800;
    v = Avc(record, meta, 0);
    info = FormatOf<MPEG2VIDEOINFO>(v.type);
    // The display size of the metadata, the bitmap at the coded size decoders allocate.
    EXPECT_EQ(info.hdr.bmiHeader.biHeight, 1088);
    EXPECT_EQ(info.hdr.rcSource.bottom, 1080);
    EXPECT_EQ(info.hdr.rcTarget.bottom, 1080);
    EXPECT_EQ(info.hdr.dwPictAspectRatioX, 16u);
    EXPECT_EQ(info.hdr.dwPictAspectRatioY, 9u);
    // A second is 10,000,000 units of 100 ns, divided here by 25. The metadata's data rate is in
    // kilobits, so 800 becomes 800000 below.
    EXPECT_EQ(info.hdr.AvgTimePerFrame, 400000);
    EXPECT_EQ(info.hdr.dwBitRate, 800000u);

    // Interlaced: two fields of map units.
    v = Avc(flvtest::AvcDecoderConfig({Sps(77, 45, 18, 0)}, {kPps}, 2), {}, 0);
    info = FormatOf<MPEG2VIDEOINFO>(v.type);
    EXPECT_EQ(info.hdr.bmiHeader.biWidth, 720);
    // 18 map units of 16 lines are 288 lines for one field, and the two fields make 576.
    EXPECT_EQ(info.hdr.bmiHeader.biHeight, 576);
    EXPECT_EQ(v.config.nalLengthSize, 2);
}

TEST(VideoMediaTypeTest, AvcParameterSetsInBothForms) {
    // Padded to 25 bytes so that the totals are known: 2 + 25 + 2 + 4 = 33 with 2-byte lengths, 4
    // + 25 + 4 + 4 = 37 with start codes.
    const Bytes sps = Sps(66, 20, 15, 1, 25);
    const Bytes record = flvtest::AvcDecoderConfig({sps}, {kPps});
    auto v = Avc(record, {}, 0);
    auto info = FormatOf<MPEG2VIDEOINFO>(v.type);
    EXPECT_EQ(info.cbSequenceHeader, 33u);
    // Points into the format block of `v.type`, so it has to be read before `v` is assigned again
    // below.
    const BYTE* sequence = v.type.pbFormat + 132;
    EXPECT_EQ(sequence[0], 0);
    EXPECT_EQ(sequence[1], 25);
    EXPECT_EQ(sequence[2], 0x67);
    EXPECT_TRUE(v.config.parameterSets.empty()); // only the start-code form keeps a copy

    v = Avc(record, {}, 1);
    EXPECT_EQ(v.type.subtype, kSubtypeH264);
    info = FormatOf<MPEG2VIDEOINFO>(v.type);
    EXPECT_EQ(info.cbSequenceHeader, 37u);
    EXPECT_EQ(info.hdr.bmiHeader.biCompression, MakeFourcc('H', '2', '6', '4'));
    const Bytes expected = [&] {
        Bytes b = {0, 0, 0, 1};
        b.insert(b.end(), sps.begin(), sps.end());
        b.insert(b.end(), {0, 0, 0, 1});
        b.insert(b.end(), kPps.begin(), kPps.end());
        return b;
    }();
    EXPECT_EQ(v.config.parameterSets, expected);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), v.type.pbFormat + 132));
}

TEST(VideoMediaTypeTest, AvcTagsThatAreNotSequenceHeaders) {
    const Bytes data = TagData(kFlvCodecAvc, {kFlvAvcNalu, 0, 0, 0, 0, 0, 0, 1, 0x65});
    TagDataReader r(data);
    VideoResult v;
    EXPECT_EQ(BuildAvcMediaType(*r.file, static_cast<std::uint32_t>(data.size()), {}, 0, v.config,
                                v.type),
              StreamVerdict::kWantedAgain);
    // Four bytes in all, one short of the five that precede a record, so the builder has to look
    // at the size before it reads on.
    const Bytes tiny = TagData(kFlvCodecAvc, {kFlvAvcSequenceHeader, 0, 0});
    TagDataReader t(tiny);
    EXPECT_EQ(BuildAvcMediaType(*t.file, static_cast<std::uint32_t>(tiny.size()), {}, 0, v.config,
                                v.type),
              StreamVerdict::kWantedAgain);
}

TEST(VideoMediaTypeTest, AvcRecordsThatDoNotHoldTogether) {
    // Each ends the walk at its fault but still yields a type; none reads beyond the record.
    const Bytes sps = Sps(66, 20, 15, 1);
    Bytes overlong = flvtest::AvcDecoderConfig({sps}, {kPps});
    // Bytes 6 and 7 are the SPS length, high byte first, so this asks for 255 bytes where far
    // fewer follow. The set is dropped whole, not cut short, as the zero cbSequenceHeader shows.
    overlong[7] = 0xFF; // the SPS length runs past the record
    const Bytes records[] = {overlong, Bytes{0x01, 0x42}, Bytes{}, Bytes(5, 0xFF)};
    for (const auto& record : records) {
        SCOPED_TRACE(::testing::Message() << "row " << &record - &records[0]);
        // Uses the start-code form because it is the one that fills parameterSets; with 0 the copy
        // would be empty even for a good record.
        const auto v = Avc(record, {}, 1);
        ASSERT_EQ(v.verdict, StreamVerdict::kOffered);
        EXPECT_EQ(FormatOf<MPEG2VIDEOINFO>(v.type).cbSequenceHeader, 0u);
        EXPECT_TRUE(v.config.parameterSets.empty());
    }
}

std::vector<Bytes> CifUnits() {
    // The units come in stream order: VPS, SPS, PPS. The tests index them as 0, 1 and 2.
    return flvtest::SplitStartCodes(hevctest::kX265Cif25);
}

VideoResult Hevc(const Bytes& record, std::uint8_t codecId, const FilterMetadataValues& meta,
                 std::int32_t annexB) {
    Bytes payload = {kFlvAvcSequenceHeader, 0, 0, 0};
    payload.insert(payload.end(), record.begin(), record.end());
    const Bytes data = TagData(codecId, payload);
    TagDataReader r(data);
    VideoResult v;
    HevcStreamSetup setup;
    setup.annexB = annexB;
    v.verdict = BuildHevcMediaType(*r.file, static_cast<std::uint32_t>(data.size()), codecId, meta,
                                   setup, v.config, v.type);
    return v;
}

TEST(VideoMediaTypeTest, HevcRecordsInBothLayoutsGiveTheSameParameterSets) {
    const auto units = CifUnits();
    ASSERT_EQ(units.size(), 3u);
    const Bytes hvcc = flvtest::HevcDecoderConfig({units[0]}, {units[1]}, {units[2]}, 4);
    // The AVC-shaped layout the splitter also accepts: all three in the first group.
    const Bytes avcShaped = flvtest::AvcDecoderConfig({units[0], units[1], units[2]}, {}, 4);
    for (const Bytes& record : {hvcc, avcShaped}) {
        const auto v = Hevc(record, kFlvCodecHevc13, {}, 0);
        ASSERT_EQ(v.verdict, StreamVerdict::kOffered);
        EXPECT_EQ(v.type.subtype, kSubtypeHvc1);
        EXPECT_EQ(v.config.nalLengthSize, 4);
        // The copy is kept with start codes although annexB is 0, a case in which the AVC builder
        // leaves it empty.
        EXPECT_TRUE(std::equal(v.config.parameterSets.begin(), v.config.parameterSets.end(),
                               hevctest::kX265Cif25.begin(), hevctest::kX265Cif25.end()));
        const auto info = FormatOf<MPEG2VIDEOINFO>(v.type);
        EXPECT_EQ(info.cbSequenceHeader, hevctest::kX265Cif25.size());
        EXPECT_EQ(info.hdr.bmiHeader.biWidth, 352);
        EXPECT_EQ(info.hdr.bmiHeader.biHeight, 288);
        EXPECT_EQ(info.hdr.rcSource.right, 352);
        EXPECT_EQ(info.hdr.rcTarget.bottom, 288);
        EXPECT_EQ(info.hdr.dwPictAspectRatioX, 11u); // 352:288 reduced
        EXPECT_EQ(info.hdr.dwPictAspectRatioY, 9u);
        EXPECT_EQ(info.hdr.AvgTimePerFrame, 400000); // 25 fps from the VPS timing
    }
    // An hvcC's own length size wins over the AVC reading of byte 4.
    EXPECT_EQ(Hevc(flvtest::HevcDecoderConfig({units[0]}, {units[1]}, {units[2]}, 2),
                   kFlvCodecHevc12, {}, 0)
                  .config.nalLengthSize,
              2);
}

TEST(VideoMediaTypeTest, HevcSubtypesAndMetadata) {
    const auto units = CifUnits();
    const Bytes hvcc = flvtest::HevcDecoderConfig({units[0]}, {units[1]}, {units[2]});
    // With annexB 0 the codec id picks the subtype; with 1 the start-code subtype replaces it, as
    // codec 12 shows in both forms.
    EXPECT_EQ(Hevc(hvcc, kFlvCodecHevc12, {}, 0).type.subtype, kSubtypeHm91);
    EXPECT_EQ(Hevc(hvcc, kFlvCodecHevc13, {}, 0).type.subtype, kSubtypeHvc1);
    EXPECT_EQ(Hevc(hvcc, kFlvCodecHevc12, {}, 1).type.subtype, kSubtypeHevc);

    // Metadata that contradicts the parameter sets (352x288, 25 frames per second) is ignored.
    FilterMetadataValues meta;
    meta.width = 1280;
    meta.height = 720;
    meta.frameRate = 30;
    auto info = FormatOf<MPEG2VIDEOINFO>(Hevc(hvcc, kFlvCodecHevc13, meta, 0).type);
    EXPECT_EQ(info.hdr.bmiHeader.biWidth, 352);
    EXPECT_EQ(info.hdr.rcSource.right, 352);
    EXPECT_EQ(info.hdr.rcSource.bottom, 288);
    EXPECT_EQ(info.hdr.AvgTimePerFrame, 400000);
    EXPECT_EQ(info.dwProfile, 0u);
    // A rate within 1% of the timing is the same rate, written rounded: it stands.
    meta.frameRate = 25.1;
    info = FormatOf<MPEG2VIDEOINFO>(Hevc(hvcc, kFlvCodecHevc13, meta, 0).type);
    // 10,000,000 / 25.1 is 398406.4, cut to whole units. 25.1 is 0.4% away from the 25 of the
    // timing, whereas the 30 above was 20% away.
    EXPECT_EQ(info.hdr.AvgTimePerFrame, 398406);

    // Without a picture parameter set the parse fails: the metadata size stays, no rectangles.
    const auto noPps =
        Hevc(flvtest::HevcDecoderConfig({units[0]}, {units[1]}, {}), kFlvCodecHevc13, meta, 0);
    ASSERT_EQ(noPps.verdict, StreamVerdict::kOffered);
    const auto failed = FormatOf<MPEG2VIDEOINFO>(noPps.type);
    EXPECT_EQ(failed.hdr.bmiHeader.biWidth, 1280);
    EXPECT_EQ(failed.hdr.rcSource.right, 0);
    EXPECT_EQ(failed.hdr.dwPictAspectRatioX, 0u);
}

TEST(VideoMediaTypeTest, HevcRecordNotQuiteHvcCIsWalkedTheOtherWay) {
    const auto units = CifUnits();
    Bytes hvcc = flvtest::HevcDecoderConfig({units[0]}, {units[1]}, {units[2]});
    hvcc.push_back(0); // arrays no longer fill the record exactly
    const auto v = Hevc(hvcc, kFlvCodecHevc13, {}, 0);
    ASSERT_EQ(v.verdict, StreamVerdict::kOffered);
    // The AVC reading: the low two bits of byte 4, plus one. In an hvcC that byte holds no length
    // size, so the expected value is computed from the record and not written as a constant.
    EXPECT_EQ(v.config.nalLengthSize, (hvcc[4] & 3) + 1);
}

} // namespace
