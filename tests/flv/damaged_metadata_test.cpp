// A damaged onMetaData (cut by its tag's end, an array without its end, an index placeholder
// a pipe writer could not fill): the values before the damage are kept, by the metadata
// reader and through the filter, and the trace says where the damage is.
#include "flv/flv_format.h"
#include "flv/metadata.h"
#include "platform/source/memory_async_reader.h"
#include "tests/flv/flv_graph.h"
#include "tests/support/flv_builder.h"
#include "tests/support/trace_recorder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using flvtest::Bytes;
using flvtest::FlvBuilder;
using flvtest::amf::Property;
namespace amf = flvtest::amf;

// Builds onMetaData script data from byte pieces, cuts it at chosen places and checks what is
// still read from it. DamageCases holds each damaged block with the values expected to survive,
// and both tests run over that same list. The first hands the block straight to ReadMetadata, with
// the end of the data as the tag's end. The second puts it in a complete file with video after it
// and asks the connected filter for its duration and the trace for the damage position.
Bytes Join(const std::vector<Bytes>& parts) {
    flvtest::ByteWriter w;
    for (const Bytes& part : parts) {
        w.Append(part);
    }
    return w.Take();
}

// Takes its own copy, so the shared constants stay whole for the other cases. dropped must not
// exceed the size, as the subtraction is unsigned.
Bytes Cut(Bytes bytes, std::size_t dropped) {
    bytes.resize(bytes.size() - dropped);
    return bytes;
}

// Writes bare name and value pairs with no opening and no end marker, so that a case can stop
// after any of them.
Bytes Properties(const std::vector<Property>& properties) {
    flvtest::ByteWriter w;
    for (const auto& [name, value] : properties) {
        w.Append(amf::Name(name)).Append(value);
    }
    return w.Take();
}

// The script data's name and the ECMA array's opening, without any property.
const Bytes kHead = Join({amf::String("onMetaData"), {0x08, 0, 0, 0, 5}});
// The order matters, because cuts come off the end and reach framerate first. That property takes
// 20 bytes: a 2-byte length, 9 letters, a type marker and an 8-byte number.
const Bytes kNumbers = Properties({{"duration", amf::Number(7.5)},
                                   {"width", amf::Number(640)},
                                   {"height", amf::Number(480)},
                                   {"framerate", amf::Number(30)}});
// An empty name followed by the object end marker, which closes an AMF0 array or object.
const Bytes kEnd = {0x00, 0x00, 0x09};

// Times come before positions, so a cut from the end damages the positions first.
Bytes KeyframesObject(const std::vector<double>& times, const std::vector<double>& positions) {
    return Join(
        {amf::Name("keyframes"), amf::Object({{"times", amf::NumberArray(times)},
                                              {"filepositions", amf::NumberArray(positions)}})});
}

// A value that the damage keeps from being read is expected to stay 0. entries counts complete
// pairs of time and position.
struct Kept {
    double duration;
    double width;
    double height;
    double frameRate;
    std::int32_t entries;
};

struct DamageCase {
    const char* what;
    Bytes data; // the script tag's data, up to the tag's end
    Kept kept;
    int keptValues;                  // top-level properties before the damage; -1 when undamaged
    std::size_t damageBeforeEnd = 0; // the failing read's distance from the tag's end
};

// damageBeforeEnd counts from where the failing read starts, not from the cut. Dropping 3 bytes
// leaves 5 of framerate's 8 number bytes, hence 5; dropping 12 leaves 6 of its name's 9 letters,
// hence 6. Dropping 20 removes the property exactly, so the next name is missed right at the end,
// hence 0. A damaged keyframes object still counts as a kept value, while a damaged number does
// not.
std::vector<DamageCase> DamageCases() {
    // Dropping 40 bytes from this block removes the object's end, the whole positions list and the
    // last 5 letters of its name. The times are then complete but have no positions to pair with,
    // so no entry is kept.
    const Bytes index = KeyframesObject({0, 1, 2}, {100, 200, 300});
    return {
        {"whole", Join({kHead, kNumbers, index, kEnd}), {7.5, 640, 480, 30, 3}, -1},
        {"pipe writer's empty index placeholder and no array end",
         Join({kHead, kNumbers, amf::Name("keyframes"), amf::Object({})}),
         {7.5, 640, 480, 30, 0},
         5},
        {"array without its end", Join({kHead, kNumbers, index}), {7.5, 640, 480, 30, 3}, 5},
        {"value cut by the tag's end",
         Cut(Join({kHead, kNumbers}), 3),
         {7.5, 640, 480, 0, 0},
         3,
         5},
        {"name cut by the tag's end",
         Cut(Join({kHead, kNumbers}), 12),
         {7.5, 640, 480, 0, 0},
         3,
         6},
        // The index keeps the pairs both lists hold before the damage.
        {"positions cut", Cut(Join({kHead, kNumbers, index}), 5), {7.5, 640, 480, 30, 2}, 5, 6},
        {"times cut: no positions",
         Join({kHead, kNumbers, Cut(index, 40)}),
         {7.5, 640, 480, 30, 0},
         5,
         8},
        {"index first, cut", Cut(Join({kHead, index, kNumbers}), 20), {7.5, 640, 480, 0, 3}, 4},
    };
}

TEST(DamagedMetadataTest, TheMetadataReaderKeepsTheValuesBeforeTheDamage) {
    for (const DamageCase& c : DamageCases()) {
        SCOPED_TRACE(c.what);
        auto source = CMemoryAsyncReader::Create(c.data);
        HRESULT hr;
        CBaseSplitterFile file(source.Get(), hr, kFlvReaderCacheSize);
        FlvMetadata record;
        FilterMetadataValues filter;
        auto index = CKeyframeIndex::Create(kKeyframeIndexInitialCapacity);
        // A new recorder for each case keeps one case's damage line from satisfying the next.
        flvtest::TraceRecorder trace;
        // Damage is not a failure: the reader returns true for the cut blocks as well as the whole
        // one.
        EXPECT_TRUE(ReadMetadata(file, file.GetLength(), record, filter, index));
        EXPECT_EQ(record.metaDuration, c.kept.duration);
        EXPECT_EQ(record.metaWidth, c.kept.width);
        EXPECT_EQ(record.metaHeight, c.kept.height);
        EXPECT_EQ(record.metaFrameRate, c.kept.frameRate);
        EXPECT_EQ(filter.width, c.kept.width);
        // The index object must survive even when no pair was read; an empty index is expected
        // then, not a null one.
        ASSERT_TRUE(index);
        EXPECT_EQ(index->entryCount, c.kept.entries);
        EXPECT_EQ(trace.Saw("onMetaData damaged"), c.keptValues >= 0) << trace.Text();
        // A length read from damaged data must not carry the position past the end.
        EXPECT_LE(file.GetPos(), file.GetLength());
    }
}

TEST(DamagedMetadataTest, TheFilterTakesTheDurationAndTheTraceSaysWhereTheDamageIs) {
    const Bytes kVp6Key = {0, 0, 0, 0, 0, 15, 20, 0, 0, 0};
    for (const DamageCase& c : DamageCases()) {
        SCOPED_TRACE(c.what);
        FlvBuilder b;
        const std::size_t script = b.Tag(kFlvTagScript, 0, c.data);
        // The video ends at 360 ms, so a duration of 7.5 s can come only from the metadata.
        for (std::uint32_t i = 0; i < 10; ++i) {
            b.Video(40 * i, i == 0 ? 1 : 2, kFlvCodecVp6, kVp6Key);
        }
        // Created before the graph, so that it also records what is traced while the filter
        // connects.
        flvtest::TraceRecorder trace;
        FlvGraph g(b.Build());
        ASSERT_EQ(g.Connect(), S_OK);
        LONGLONG duration = 0;
        ASSERT_EQ(g.Seeking()->GetDuration(&duration), S_OK);
        // 7.5 s in units of 100 ns.
        EXPECT_EQ(duration, 75'000'000);
        EXPECT_TRUE(g.Splitter().DurationFromMetadata());
        if (c.keptValues >= 0) {
            // The trace gives a position in the file, so the offset within the script data is
            // added to where that data starts. For the value cut by 3 bytes the data is 87 bytes
            // long, and the damage is at dataStart + 87 - 5 = dataStart + 82.
            const std::size_t dataStart = script + kFlvRecordHeaderSize;
            const std::string line = "onMetaData damaged at byte " +
                                     std::to_string(dataStart + c.data.size() - c.damageBeforeEnd) +
                                     "; keeping the " + std::to_string(c.keptValues) +
                                     " values before it";
            EXPECT_TRUE(trace.Saw(line)) << line << "\n" << trace.Text();
        }
    }
}

} // namespace
