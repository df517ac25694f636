// AMF0 reads that keep the values before damage: what is kept, where the damage is reported,
// and that nothing after it is read.
#include "amf/amf_read.h"

#include "amf_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds AMF0 bytes, whole or cut short, to AmfReadValueUpToDamage and checks three things
// together: the dump of the tree that was kept, the outcome reported and the state the byte source
// was left in. ReadUpToDamage gathers them, dumping the tree before it is freed. The cases cover
// damage at chosen places, a cut at every length of a nested value, and the plain reader's refusal
// of the same bytes.
struct Kept {
    std::string dump;
    AmfReadOutcome outcome;
    ByteSource source;
};

Kept ReadUpToDamage(const Bytes& bytes) {
    Kept kept{"", {}, ByteSource(bytes)};
    const AmfValuePtr value(AmfReadValueUpToDamage(ByteSource::Read, &kept.source, kept.outcome));
    kept.dump = Dump(value.get());
    return kept;
}

const Bytes kOne = Number(1);
// Seventeen bytes: 5 for the array opening, 3 for the name and 9 for the number. The claimed count
// of 3 is more than the whole-array case holds, which still is no damage.
const Bytes kHead = EcmaArrayOf(3) + Name("a") + kOne;

TEST(AmfReadUpToDamageTest, KeepsTheValuesBeforeTheDamage) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* dump;
        bool damaged;
        std::size_t damageAt; // bytes read before the damage, or all of them
    };
    const Bytes times = Name("times") + StrictArrayOf(3) + kOne + Number(2);
    const Case cases[] = {
        {"whole array", kHead + ObjectEnd(), "ecma{a:1}", false, kHead.size() + 3},
        {"array without its end", kHead + Name("b") + Null(), "ecma{a:1,b:null}", true,
         kHead.size() + 4},
        {"cut inside a name", kHead + Bytes{0x00, 0x05, 'w'}, "ecma{a:1}", true, kHead.size() + 2},
        {"value cut by the end", kHead + Name("b") + Bytes{0x00, 0x40}, "ecma{a:1}", true,
         kHead.size() + 4},
        {"cut inside a nested array", kHead + Name("k") + Bytes{0x03} + times + Bytes{0x00},
         "ecma{a:1,k:{times:[1,2]}}", true, kHead.size() + 4 + times.size() + 1},
        {"top-level array cut", StrictArrayOf(2) + Null(), "[null]", true, 6},
        {"scalar cut", Bytes{0x00, 0x3F}, "<null>", true, 1},
        {"no data", {}, "<null>", true, 0},
        // Values the bounds or the type set refuse are no damage: the usual rules hold.
        {"unsupported value ends the array", kHead + Name("b") + Bytes{0x0C, 0, 0}, "ecma{a:1}",
         false, kHead.size() + 4},
        {"unsupported element fails the array", StrictArrayOf(2) + Null() + Bytes{0x0C}, "<null>",
         false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Kept kept = ReadUpToDamage(c.bytes);
        EXPECT_EQ(kept.dump, c.dump);
        EXPECT_EQ(kept.outcome.damaged, c.damaged);
        // Only completed reads count: in the name case the 2 bytes of the length do, the lone 'w'
        // of the 5 characters promised does not.
        EXPECT_EQ(kept.outcome.bytesRead, c.damageAt);
        // Whole or refused input has no failed read and damage has one; a second would mean that
        // reading went on.
        EXPECT_LE(kept.source.failedCalls, 1u);
    }
}

TEST(AmfReadUpToDamageTest, CutAnywhereStopsAtTheFirstFailedRead) {
    const Bytes whole = kHead + Name("k") + Object({{"times", NumberArray({0, 1, 2})}}) +
                        Name("s") + String("text") + ObjectEnd();
    ASSERT_EQ(ReadUpToDamage(whole).dump, R"(ecma{a:1,k:{times:[0,1,2]},s:"text"})");
    for (std::size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(::testing::Message() << "cut at " << size);
        const Kept kept =
            ReadUpToDamage(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
        EXPECT_TRUE(kept.outcome.damaged);
        EXPECT_LE(kept.outcome.bytesRead, size);
        // The failing read is the last one asked for.
        EXPECT_EQ(kept.source.failedCalls, 1u);
        // The failing read still takes what is left, so the source stands at the cut while
        // bytesRead may lag behind it.
        EXPECT_EQ(kept.source.position, size);
    }
}

TEST(AmfReadUpToDamageTest, TheUsualReadStillFailsOnTheSameDamage) {
    const Bytes cut = kHead + Bytes{0x00, 0x05, 'w'};
    EXPECT_EQ(ReadAndDump(cut), "<null>");
    // Stale values go in, so that the check below shows damaged being reset even without a reader
    // to call.
    AmfReadOutcome outcome{true, 7};
    EXPECT_EQ(AmfReadValueUpToDamage(nullptr, nullptr, outcome), nullptr);
    EXPECT_FALSE(outcome.damaged);
}

} // namespace
