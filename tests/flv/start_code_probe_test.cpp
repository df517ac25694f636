// The start-code probe: where NAL units begin, and which video tag it examines.
#include "flv/start_code_probe.h"
#include "tests/flv/tag_reader_fixture.h"
#include "tests/support/byte_writer.h"
#include "tests/support/flv_builder.h"

#include <gtest/gtest.h>

namespace {

using flvtest::Bytes;
using flvtest::Concat;

TEST(StartCodeProbeTest, DecidesWhereUnitsBegin) {
    const Bytes slice320(320, 0x26);
    struct Case {
        const char* what;
        Bytes units;
        bool startCodes;
    };
    const Case cases[] = {
        {"4-byte start code", Concat({{0, 0, 0, 1, 0x26, 0x01}, Bytes(40, 0xAB)}), true},
        {"3-byte start code", Concat({{0, 0, 1, 0x26, 0x01}, Bytes(40, 0xAB)}), true},
        // A 320-byte unit behind a 4-byte length begins 00 00 01 40 as well.
        {"length 256..511", Concat({{0, 0, 1, 0x40}, slice320}), false},
        {"two length-prefixed units", Concat({{0, 0, 0, 2, 0x40, 0x01, 0, 0, 0, 1, 0x26}}), false},
        // A start code inside a length-prefixed unit says nothing.
        {"start code inside", Concat({{0, 0, 0, 6, 0x26, 0x01, 0, 0, 1, 0x26}}), false},
        {"start code, no exact chain", Concat({{0, 0, 1, 0x40, 0x01, 0x02}}), true},
        {"too short", Bytes{0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.what);
        EXPECT_EQ(CarriesStartCodes(c.units, 4), c.startCodes) << c.what;
    }
}

struct ProbeFile {
    Bytes bytes;
    LONGLONG afterSequenceHeader = 0;
};

// A sequence header tag, then optionally an audio tag, then the first coded video tag whose
// units are `units`, then padding tags so that the coded tag lies in the first half.
ProbeFile MakeProbeFile(const Bytes& units, bool audioFirst, int paddingTags) {
    flvtest::FlvBuilder b;
    b.NalVideo(0, kFlvFrameKey, kFlvCodecHevc13, kFlvAvcSequenceHeader, 0, Bytes(30, 0x01));
    ProbeFile f;
    f.afterSequenceHeader = static_cast<LONGLONG>(b.Size());
    if (audioFirst) {
        b.Audio(0, kFlvSoundAac, 3, 1, 1, Bytes(20, 0x0F));
    }
    b.NalVideo(40, kFlvFrameInter, kFlvCodecHevc13, kFlvAvcNalu, 0, units);
    for (int i = 0; i < paddingTags; ++i) {
        b.Audio(60 + i, kFlvSoundAac, 3, 1, 1, Bytes(200, 0x0F));
    }
    f.bytes = b.Build();
    return f;
}

HevcProbeResult Probe(const ProbeFile& f, LONGLONG available = -1) {
    TestTagReader r(f.bytes);
    if (available >= 0) {
        r.source->SetAvailable(available);
    }
    EXPECT_EQ(r.Open(), S_OK);
    r.File().Seek(f.afterSequenceHeader);
    const HevcProbeResult result = r.DetectHevcStartCodes(4);
    EXPECT_EQ(r.File().GetPos(), f.afterSequenceHeader);
    return result;
}

TEST(StartCodeProbeTest, ExaminesTheFirstVideoTagInTheFirstHalf) {
    const Bytes startCoded = Concat({{0, 0, 0, 1, 0x26, 0x01}, Bytes(40, 0xAB)});
    const Bytes prefixed = Concat({{0, 0, 0, 40, 0x26, 0x01}, Bytes(38, 0xAB)});
    constexpr HevcProbeResult kPrefixed = HevcProbeResult::kLengthPrefixed;
    EXPECT_EQ(Probe(MakeProbeFile(startCoded, true, 10)), HevcProbeResult::kStartCodes);
    EXPECT_EQ(Probe(MakeProbeFile(prefixed, true, 10)), kPrefixed);
    // Beyond the first half of the file: not looked at.
    EXPECT_EQ(Probe(MakeProbeFile(startCoded, false, 0)), kPrefixed);
    // A file that has not wholly arrived is not probed.
    const auto f = MakeProbeFile(startCoded, true, 10);
    EXPECT_EQ(Probe(f, static_cast<LONGLONG>(f.bytes.size()) - 1), kPrefixed);
}

} // namespace
