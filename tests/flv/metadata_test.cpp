// onMetaData: which values reach the record and the filter, and the keyframe index it carries.
#include "flv/flv_format.h"
#include "flv/metadata.h"
#include "platform/sdk/reference_time_units.h"
#include "platform/source/memory_async_reader.h"
#include "tests/support/flv_builder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using flvtest::Bytes;
using flvtest::amf::Property;
namespace amf = flvtest::amf;

// Feeds hand-built AMF script data to ReadMetadata and checks the three things it fills: the file
// record, the filter's values and the keyframe index. Script and OnMetaData build the bytes, Read
// parses them from memory with the whole length as the end, and a Result carries everything back
// to the test. Two tests call ReadMetadata themselves, one because its index must hold an entry
// beforehand, the other because its end must lie short of the data. Each Read starts from new
// outputs, so no values carry over between calls.
struct Result {
    bool ok = false;
    FlvMetadata record;
    FilterMetadataValues filter;
    std::unique_ptr<CKeyframeIndex> index = CKeyframeIndex::Create(kKeyframeIndexInitialCapacity);
};

Result Read(const Bytes& scriptData) {
    auto source = CMemoryAsyncReader::Create(scriptData);
    HRESULT hr;
    CBaseSplitterFile file(source.Get(), hr, kFlvReaderCacheSize);
    Result r;
    r.ok = ReadMetadata(file, file.GetLength(), r.record, r.filter, r.index);
    return r;
}

// Gives the tag's data only, a name and then one value, with no FLV tag header before it, because
// ReadMetadata starts directly at the name.
Bytes Script(std::string_view name, const Bytes& value) {
    flvtest::ByteWriter w;
    w.Append(amf::String(name)).Append(value);
    return w.Take();
}

Bytes OnMetaData(const std::vector<Property>& properties) {
    return Script("onMetaData", amf::EcmaArray(properties));
}

TEST(MetadataTest, NumbersGoToTheRecordAndTheFilter) {
    const auto r = Read(OnMetaData({{"duration", amf::Number(12.5)},
                                    {"width", amf::Number(640)},
                                    {"height", amf::Number(360)},
                                    {"totaldatarate", amf::Number(900)},
                                    {"videodatarate", amf::Number(800)},
                                    {"audiodatarate", amf::Number(96)},
                                    {"framerate", amf::Number(25)}}));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.record.metaDuration, 12.5);
    EXPECT_EQ(r.record.metaTotalDataRate, 900);
    EXPECT_EQ(r.filter.width, 640);
    EXPECT_EQ(r.filter.height, 360);
    EXPECT_EQ(r.filter.videoDataRate, 800);
    EXPECT_EQ(r.filter.audioDataRate, 96);
    EXPECT_EQ(r.filter.frameRate, 25);
}

// The first usable value of a name wins, not simply the first property. A zero, a string, or a
// number that is infinite, NaN or out of range leaves the field open, so width 0 followed by 320
// gives 320, while 640 followed by 320 stays 640. With no usable value the field remains 0.
TEST(MetadataTest, WhichPropertyOfANameWins) {
    struct Case {
        std::vector<Property> properties;
        double recordWidth;
        double filterWidth;
    };
    const Case cases[] = {
        {{{"width", amf::Number(640)}, {"width", amf::Number(320)}}, 640, 640},
        {{{"width", amf::Number(0)}, {"width", amf::Number(320)}}, 320, 320},
        {{{"width", amf::String("640")}, {"width", amf::Number(320)}}, 320, 320},
        {{{"widthInPixels", amf::Number(100)}}, 100, 100}, // compared over the name's length
        {{{"widt", amf::Number(100)}}, 0, 0},
        {{{"width", amf::Number(1e300)}, {"width", amf::Number(320)}}, 320, 320},
        {{{"width", amf::Number(NAN)}}, 0, 0},
        {{{"width", amf::Number(-INFINITY)}}, 0, 0},
        {{{"", amf::Number(100)}}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << &c - &cases[0]);
        const auto r = Read(OnMetaData(c.properties));
        EXPECT_EQ(r.record.metaWidth, c.recordWidth);
        EXPECT_EQ(r.filter.width, c.filterWidth);
    }
}

// The result tells only whether there was data to look at, not whether anything was understood: an
// AMF object yields true with the duration still 0, and only empty data yields false.
TEST(MetadataTest, OnlyAnEcmaArrayIsExaminedWhateverTheName) {
    auto r = Read(Script("anything", amf::EcmaArray({{"duration", amf::Number(12.5)}})));
    EXPECT_EQ(r.record.metaDuration, 12.5);
    r = Read(Script("onMetaData", amf::Object({{"duration", amf::Number(12.5)}})));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.record.metaDuration, 0.0);
    r = Read({});
    EXPECT_FALSE(r.ok);
    r = Read({0x02, 0x00}); // unreadable: still true
    EXPECT_TRUE(r.ok);
}

Property Keyframes(const std::vector<double>& times, const std::vector<double>& positions) {
    return {"keyframes", amf::Object({{"times", amf::NumberArray(times)},
                                      {"filepositions", amf::NumberArray(positions)}})};
}

// Seconds become 100 ns units, so 2.5 is stored as 25'000'000. The rows cover lists of unequal
// length (the shorter one sets the count), a repeated time (the later position, 30, replaces 20),
// unsorted times (stored in ascending order) and unusable pairs (a NaN or huge time or a negative
// position drops the pair).
TEST(MetadataTest, KeyframeIndex) {
    struct Case {
        std::vector<double> times;
        std::vector<double> positions;
        std::vector<std::pair<LONGLONG, ULONGLONG>> entries;
    };
    const Case cases[] = {
        {{0, 2.5, 5.0}, {1000, 2000, 3000}, {{0, 1000}, {25'000'000, 2000}, {50'000'000, 3000}}},
        {{0, 2.5, 5.0}, {1000, 2000}, {{0, 1000}, {25'000'000, 2000}}},
        {{0, 5, 5}, {10, 20, 30}, {{0, 10}, {50'000'000, 30}}},
        {{10, 0, 5}, {1, 2, 3}, {{0, 2}, {50'000'000, 3}, {100'000'000, 1}}},
        {{0, NAN, 1e300, 2}, {1, 2, 3, -4}, {{0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << &c - &cases[0]);
        const auto r = Read(OnMetaData({Keyframes(c.times, c.positions)}));
        ASSERT_TRUE(r.index);
        // Must hold before the loop, which reads the table at every expected place.
        ASSERT_EQ(r.index->entryCount, static_cast<std::int32_t>(c.entries.size()));
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(r.index->times[i], c.entries[i].first);
            EXPECT_EQ(r.index->positions[i], c.entries[i].second);
        }
    }
}

// Times and positions are paired by their place in the lists, so the string at place 1 takes
// position 20 with it. Were only the time dropped, 2 s would be paired with 20 instead of 30.
TEST(MetadataTest, NonNumbersInTheListsAreSkippedInStep) {
    const Property keyframes = {
        "keyframes",
        amf::Object(
            {{"times", amf::StrictArray({amf::Number(0), amf::String("x"), amf::Number(2)})},
             {"filepositions", amf::NumberArray({10, 20, 30})}})};
    const auto r = Read(OnMetaData({keyframes}));
    ASSERT_EQ(r.index->entryCount, 2);
    EXPECT_EQ(r.index->positions[1], 30u);
}

// The index is handed over as a reference to its owning pointer, so the reader can put a table of
// exactly 1500 places where the initial one was. Callers must use the pointer again after the call
// and not keep the old address.
TEST(MetadataTest, LargeIndexReplacesTheTable) {
    std::vector<double> times, positions;
    for (int i = 0; i < 1500; ++i) {
        times.push_back(i * 2.0);
        positions.push_back(1000.0 * i);
    }
    const auto r = Read(OnMetaData({Keyframes(times, positions)}));
    ASSERT_TRUE(r.index);
    EXPECT_EQ(r.index->entryCapacity, 1500);
    EXPECT_EQ(r.index->entryCount, 1500);
    // The last entry is at 1499 x 2 = 2998 s, so a time one second later still finds entry 1499.
    EXPECT_EQ(r.index->Lookup(2999 * kReferenceTimePerSecond), 1499);
}

TEST(MetadataTest, KeyframesNotAnObjectEmptiesTheIndex) {
    auto source = CMemoryAsyncReader::Create(OnMetaData({{"keyframes", amf::NumberArray({1, 2})}}));
    HRESULT hr;
    CBaseSplitterFile file(source.Get(), hr, kFlvReaderCacheSize);
    FlvMetadata record;
    FilterMetadataValues filter;
    auto index = CKeyframeIndex::Create(kKeyframeIndexInitialCapacity);
    // An entry from before the call, to show that a malformed keyframes property clears the table
    // rather than leaving old positions in it.
    index->Insert(5, 5);
    EXPECT_TRUE(ReadMetadata(file, file.GetLength(), record, filter, index));
    EXPECT_EQ(index->entryCount, 0);
}

} // namespace

namespace {

TEST(MetadataTest, ValuesEndWithTheirTag) {
    // The duration property lies past the end the caller gives: it is not read.
    const Bytes data = OnMetaData({{"width", amf::Number(640)}, {"duration", amf::Number(9)}});
    auto source = CMemoryAsyncReader::Create(data);
    HRESULT hr;
    CBaseSplitterFile file(source.Get(), hr, kFlvReaderCacheSize);
    FlvMetadata record;
    FilterMetadataValues filter;
    auto index = CKeyframeIndex::Create(kKeyframeIndexInitialCapacity);
    // The 12 bytes are the number (a type marker and 8 bytes) and the array's 3-byte end marker.
    // The name "duration" is thus still inside the bound and only its value is outside.
    const LONGLONG end = static_cast<LONGLONG>(data.size()) - 12; // just before its value
    EXPECT_TRUE(ReadMetadata(file, end, record, filter, index));
    EXPECT_EQ(record.metaWidth, 640);
    EXPECT_EQ(record.metaDuration, 0.0);
    // The source does hold the bytes after the end, so only the bound can stop the reader; in a
    // file the next tag would be there.
    EXPECT_LE(file.GetPos(), end);
}

} // namespace
