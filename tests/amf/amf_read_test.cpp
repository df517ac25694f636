// AMF0 value parsing: the tree it builds, typed readers, cuts anywhere and the nesting bound.
#include "amf/amf_read.h"

#include "amf_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

// One row of the table. `consumed` is checked for failed reads too, where `dump` is "<null>": it
// counts the bytes taken before the reader gave up.
struct ReadCase {
    const char* what;
    Bytes bytes;
    const char* dump;
    std::size_t consumed;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's description
// instead of its members.
void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.what;
}

class AmfReadValueTableTest : public testing::TestWithParam<ReadCase> {};

// The byte count matters as much as the tree, since the next value of a stream is read from where
// this one stopped.
TEST_P(AmfReadValueTableTest, BuildsTheTreeAndConsumesExactly) {
    const ReadCase& c = GetParam();
    std::size_t consumed = 0;
    EXPECT_EQ(ReadAndDump(c.bytes, &consumed), c.dump);
    EXPECT_EQ(consumed, c.consumed);
}

const Bytes kOne = {0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}; // number 1.0

// The rows set two failure rules apart. An object or ECMA array whose property value cannot be
// read ends there and keeps the earlier properties, but fails as a whole when a name is cut. A
// strict array fails on any unreadable element. An unsupported marker costs its single byte, and a
// cut value uses up what is left: the date without its time zone takes 1 + 8 + 1 = 10 bytes.
INSTANTIATE_TEST_SUITE_P(
    Amf, AmfReadValueTableTest,
    testing::Values(
        ReadCase{"empty string has no buffer", {0x02, 0x00, 0x00}, R"("")", 3},
        ReadCase{"string", {0x02, 0x00, 0x03, 0x61, 0x62, 0x63}, R"("abc")", 6},
        ReadCase{
            "string bytes unchanged", {0x02, 0x00, 0x03, 0x00, 0xFF, 0x41}, R"("\x00\xffA")", 6},
        ReadCase{"number", kOne, "1", 9},
        ReadCase{"negative number", {0x00, 0xC0, 0x04, 0, 0, 0, 0, 0, 0}, "-2.5", 9},
        ReadCase{"boolean false", {0x01, 0x00}, "bool(0)", 2},
        ReadCase{"boolean keeps its byte", {0x01, 0x07}, "bool(7)", 2},
        ReadCase{"null", {0x05}, "null", 1}, ReadCase{"undefined", {0x06}, "undefined", 1},
        ReadCase{"date with negative time zone",
                 {0x0B, 0x42, 0x75, 0xD3, 0xEF, 0x79, 0x80, 0x00, 0x00, 0xFF, 0xC4},
                 "date(1.5e+12,-60)",
                 11},
        ReadCase{"object", Bytes{0x03, 0x00, 0x01, 0x61} + kOne + ObjectEnd(), "{a:1}", 16},
        ReadCase{"ECMA array ignores its count",
                 Bytes{0x08, 0, 0, 0, 5} + Name("a") + kOne + Name("b") + Bytes{0x05} + ObjectEnd(),
                 "ecma{a:1,b:null}", 24},
        ReadCase{"object ends at an unsupported value, keeping what came before",
                 Bytes{0x03} + Name("a") + kOne + Name("b") + Bytes{0x0C, 0x00, 0x00, 0x00, 0x01},
                 "{a:1}", 1 + 12 + 3 + 1},
        ReadCase{"empty name is an ordinary property",
                 Bytes{0x03} + Name("") + Bytes{0x05} + ObjectEnd(), "{:null}", 7},
        ReadCase{"duplicate names all stay",
                 Bytes{0x03} + Name("a") + Bytes{0x05} + Name("a") + Bytes{0x06} + ObjectEnd(),
                 "{a:null,a:undefined}", 12},
        ReadCase{"containers nest",
                 Bytes{0x03} + Name("k") + StrictArrayOf(2) + kOne + String("x") + ObjectEnd(),
                 R"({k:[1,"x"]})", 25},
        ReadCase{"object ends when the data ends after a name", Bytes{0x03} + Name("a"), "{}", 4},
        ReadCase{"object fails when the data ends inside a name",
                 Bytes{0x03} + Name("a") + kOne + Bytes{0x00, 0x05, 0x61}, "<null>", 16},
        ReadCase{"strict array fails on an unsupported element",
                 {0x0A, 0x00, 0x00, 0x00, 0x02, 0x05, 0x0C},
                 "<null>",
                 7},
        ReadCase{"strict array fails when the data ends", StrictArrayOf(2) + Bytes{0x05}, "<null>",
                 6},
        ReadCase{"empty strict array", {0x0A, 0x00, 0x00, 0x00, 0x00}, "[]", 5},
        ReadCase{"ECMA array without its whole count", {0x08, 0x00, 0x00}, "<null>", 3},
        ReadCase{"number cut short", {0x00, 0x3F, 0xF0}, "<null>", 3},
        ReadCase{"date without its time zone", Bytes{0x0B} + Bytes(8, 0) + Bytes{0xFF}, "<null>",
                 10},
        ReadCase{"reference", {0x07, 0x00, 0x01}, "<null>", 1},
        ReadCase{"typed object", {0x10, 0x00, 0x01, 0x61}, "<null>", 1},
        ReadCase{"marker 17", {0x11, 0x00}, "<null>", 1},
        ReadCase{"object end marker alone", {0x09}, "<null>", 1},
        ReadCase{"long string", {0x0C, 0, 0, 0, 1, 0x61}, "<null>", 1},
        ReadCase{"no data", {}, "<null>", 0}),
    [](const testing::TestParamInfo<ReadCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, and the
        // names must be unique, so two descriptions must differ in more than their punctuation or
        // spaces.
        std::string name = info.param.what;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name;
    });

TEST(AmfReadTest, TypedReadersStartAfterTheMarker) {
    struct TypedCase {
        AmfValue* (*reader)(AmfReadFunc, void*);
        Bytes body;
        const char* dump;
    };
    // The bodies leave out the type marker, which is why the number skips the first byte of kOne.
    // A string's body has the layout of a property name, a 16-bit length and the characters, so
    // Name builds it.
    const TypedCase cases[] = {
        {AmfReadNumber, Bytes(kOne.begin() + 1, kOne.end()), "1"},
        {AmfReadBoolean, {0x01}, "bool(1)"},
        {AmfReadString, Name("ab"), R"("ab")"},
        {AmfReadObject, Name("a") + Null() + ObjectEnd(), "{a:null}"},
        {AmfReadEcmaArray, Bytes{0, 0, 0, 0} + ObjectEnd(), "ecma{}"},
        {AmfReadStrictArray, {0, 0, 0, 1, 0x06}, "[undefined]"},
        {AmfReadDate, Bytes(8, 0) + Bytes{0x00, 0x3C}, "date(0,60)"},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << &c - &cases[0]);
        EXPECT_EQ(ReadAndDump(c.body, nullptr, c.reader), c.dump);
        // Without a read function each typed reader must return no value rather than an empty one.
        EXPECT_EQ(c.reader(nullptr, nullptr), nullptr) << c.dump;
    }
    EXPECT_EQ(AmfReadValue(nullptr, nullptr), nullptr);
}

// A value with every type, three containers deep.
const Bytes kInner =
    Object({{"x", Number(2.5)},
            {"list", StrictArray({Number(-1), String(""), Date(0, 0), Boolean(true)})}});
// Stops just before the value of "inner", so a cut position inside kInner becomes one inside
// kRichValue by adding this size.
const Bytes kRichHead = EcmaArrayOf(3) + Name("name") + String("clip") + Name("inner");
const Bytes kRichValue = kRichHead + kInner + Name("tail") + Null() + ObjectEnd();

Bytes Prefix(const Bytes& bytes, std::size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

TEST(AmfReadTest, CutAnywhereKeepsOnlyWhatWasWholeAndStopsReading) {
    ASSERT_EQ(ReadAndDump(kRichValue),
              R"(ecma{name:"clip",inner:{x:2.5,list:[-1,"",date(0,0),bool(1)]},tail:null})");
    // Runs from no data at all up to one byte short of the whole value; the whole value is covered
    // by the assertion above.
    for (std::size_t size = 0; size < kRichValue.size(); ++size) {
        ByteSource source(Prefix(kRichValue, size));
        const AmfValuePtr value(AmfReadValue(ByteSource::Read, &source));
        Dump(value.get()); // checks the invariants of whatever was kept
        // A failed read ends or fails each enclosing container in turn, and nothing more.
        EXPECT_LE(source.failedCalls, 3u) << "cut at " << size;
    }
}

TEST(AmfReadTest, CutInsideAValueEndsTheObjectThatHoldsIt) {
    // Cut in the last element of "list": the array fails, "inner" ends without it, and the ECMA
    // array fails on the name that can no longer be read.
    const std::size_t cut = kInner.size() - ObjectEnd().size() - 1;
    // The cut removes the 3-byte object end and the last byte of the boolean, leaving its marker
    // without a value. Read on its own, the object keeps "x", which was complete before "list"
    // failed.
    EXPECT_EQ(ReadAndDump(Prefix(kInner, cut)), "{x:2.5}");
    EXPECT_EQ(ReadAndDump(Prefix(kRichValue, kRichHead.size() + cut)), "<null>");
}

// Every object but the innermost holds the next one under the name "a", and all the end sequences
// follow together. Two levels give 03 00 01 61 03, then 00 00 09 twice.
Bytes NestedObjects(int levels) {
    return Repeat(Bytes{0x03} + Name("a"), levels - 1) + Bytes{0x03} + Repeat(ObjectEnd(), levels);
}

// Strict arrays have no end marker, so the bytes are one 5-byte header per level and a single
// null.
Bytes NestedStrictArrays(int levels) {
    return Repeat(StrictArrayOf(1), levels) + Null();
}

TEST(AmfReadTest, NestingUpToTheBoundIsRead) {
    // The source is gone once the lambda returns, so the depth is measured on a tree that has
    // outlived its input.
    const AmfValuePtr objects([] {
        ByteSource source(NestedObjects(kAmfMaxDepth));
        return AmfReadValue(ByteSource::Read, &source);
    }());
    EXPECT_EQ(NestingDepth(objects.get()), kAmfMaxDepth);

    ByteSource source(NestedStrictArrays(kAmfMaxDepth));
    const AmfValuePtr arrays(AmfReadValue(ByteSource::Read, &source));
    // The null in the innermost array adds no level, because only containers count towards the
    // depth.
    EXPECT_EQ(NestingDepth(arrays.get()), kAmfMaxDepth);
    EXPECT_EQ(source.position, source.bytes.size());
}

TEST(AmfReadTest, ObjectBeyondTheBoundEndsItsParentLikeAnUnsupportedValue) {
    ByteSource source(NestedObjects(kAmfMaxDepth + 1));
    const AmfValuePtr value(AmfReadValue(ByteSource::Read, &source));
    // The innermost object's marker alone is consumed; its parent ends there, empty, and the
    // levels above each end on one object-end sequence, leaving two unread.
    EXPECT_EQ(NestingDepth(value.get()), kAmfMaxDepth);
    Dump(value.get());
    // With a bound of 32 there are 33 end sequences. The refused object and its parent use none
    // and the 31 levels above use one each, which leaves 2, or 6 bytes.
    EXPECT_EQ(source.position, source.bytes.size() - 2 * ObjectEnd().size());
}

TEST(AmfReadTest, StrictArrayBeyondTheBoundFailsEveryEnclosingArray) {
    ByteSource source(NestedStrictArrays(kAmfMaxDepth + 1));
    EXPECT_EQ(AmfReadValue(ByteSource::Read, &source), nullptr);
    // The 32 permitted arrays take 5 bytes each and the refused one only its marker, 161 bytes in
    // all; its count and the null stay unread.
    EXPECT_EQ(source.position, std::size_t{kAmfMaxDepth} * StrictArrayOf(1).size() + 1);
}

TEST(AmfReadTest, BoundCountsContainersOfEveryKind) {
    // 31 strict arrays, then an ECMA array holding an object: 33 levels.
    const Bytes bytes = Repeat(StrictArrayOf(1), kAmfMaxDepth - 1) + EcmaArrayOf(0) + Name("o") +
                        Bytes{0x03} + ObjectEnd() + ObjectEnd();
    ByteSource source(bytes);
    const AmfValuePtr value(AmfReadValue(ByteSource::Read, &source));
    // The object is the 33rd level and is refused, which merely ends the ECMA array. That array
    // still counts as a value, so the strict arrays around it succeed, unlike in the test above.
    EXPECT_EQ(NestingDepth(value.get()), kAmfMaxDepth);
}

TEST(AmfReadTest, HugeClaimedCountFailsAtTheEndOfTheData) {
    ByteSource source(StrictArrayOf(0xFFFFFFFF) + Bytes(5, 0x05));
    EXPECT_EQ(AmfReadValue(ByteSource::Read, &source), nullptr);
    // Marker, count, five nulls and the read that finds no more data: the work follows the bytes
    // present, not the claimed count of 4,294,967,295.
    EXPECT_EQ(source.calls, 2u + 5u + 1u);
    EXPECT_EQ(source.failedCalls, 1u);
}

// A strict array of `count` nulls: the array and its elements are count + 1 values.
ByteSource NullArray(std::uint32_t count, std::size_t nulls) {
    // `count` is only what the header claims and `nulls` is what really follows, so a test can
    // make the two disagree.
    return ByteSource(StrictArrayOf(count) + Bytes(nulls, AMF_NULL));
}

TEST(AmfReadTest, ValueBudgetHoldsExactlyTheBoundedNumberOfValues) {
    ByteSource source = NullArray(kAmfMaxValues - 1, kAmfMaxValues - 1);
    const AmfValuePtr value(AmfReadValue(ByteSource::Read, &source));
    ASSERT_NE(value, nullptr);
    // The array itself uses one value of the budget but is not in the node count, hence one less
    // than the bound.
    EXPECT_EQ(AmfNodeCount(value.get()), std::int32_t{kAmfMaxValues - 1});
}

TEST(AmfReadTest, ValueBudgetStopsAHugeArrayOverPlentifulData) {
    ByteSource source = NullArray(0xFFFFFFFF, 3 * kAmfMaxValues);
    EXPECT_EQ(AmfReadValue(ByteSource::Read, &source), nullptr);
    // Marker, count, the elements within the budget, and the marker of the one beyond it.
    EXPECT_EQ(source.calls, 2u + kAmfMaxValues);
    // The header takes 5 bytes and each null is a lone marker byte, so the position moves by one
    // for each element tried, the refused one included.
    EXPECT_EQ(source.position, 5u + kAmfMaxValues);
    // No read ran short, which shows that the budget stopped the array and not the end of the
    // data.
    EXPECT_EQ(source.failedCalls, 0u);
}

TEST(AmfReadTest, ValueBudgetCountsPropertyNames) {
    // With the ECMA array, n properties are 2n + 1 values: the last property that fits has its
    // name inside the budget and its value beyond it, so it ends the array.
    const std::size_t properties = kAmfMaxValues / 2;
    ByteSource source(EcmaArrayOf(0) + Repeat(Name("") + Null(), properties) + ObjectEnd());
    const AmfValuePtr value(AmfReadValue(ByteSource::Read, &source));
    // With a budget of 10 there would be 5 properties: the array and four whole properties use 9
    // values, the fifth name is the tenth and its null is refused. The four kept properties count
    // 8 nodes, names included.
    EXPECT_EQ(AmfNodeCount(value.get()), std::int32_t{kAmfMaxValues - 2});
}

TEST(AmfReadTest, EachTopLevelReadHasItsOwnBudget) {
    const std::uint32_t count = kAmfMaxValues - 1;
    // Each of the two arrays uses up a full budget, so the second read would fail if anything were
    // carried over from the first.
    ByteSource source(Repeat(StrictArrayOf(count) + Bytes(count, AMF_NULL), 2));
    for (int read = 0; read < 2; ++read) {
        const AmfValuePtr value(AmfReadValue(ByteSource::Read, &source));
        EXPECT_EQ(AmfNodeCount(value.get()), static_cast<std::int32_t>(count)) << read;
    }
}

} // namespace
