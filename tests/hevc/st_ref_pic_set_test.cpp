// Short-term reference picture sets: derivation, ordering and range checks.
#include "hevc/st_ref_pic_set.h"

#include "tests/hevc/bit_writer.h"
#include "tests/hevc/parameter_set_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

namespace {

using hevctest::BitWriter;
using hevctest::WriteExplicitRefPicSet;

struct Sides {
    std::vector<std::int32_t> s0;
    std::vector<std::int32_t> s1;
    bool operator==(const Sides&) const = default;
};

Sides SidesOf(const StRefPicSet& set) {
    return {{set.deltaPocS0.begin(), set.deltaPocS0.begin() + set.numNegativePics},
            {set.deltaPocS1.begin(), set.deltaPocS1.begin() + set.numPositivePics}};
}

// One inter-predicted set: sign and magnitude of deltaRps, then per entry of the reference set
// (and one for the reference picture itself) used_by_curr_pic_flag and, when that is 0,
// use_delta_flag.
struct EntryFlags {
    bool used;
    bool useDelta;
};

void WritePredictedSet(BitWriter& w, std::int32_t deltaRps, const std::vector<EntryFlags>& flags,
                       std::optional<std::uint32_t> deltaIdxMinus1 = std::nullopt) {
    w.Flag(true); // inter_ref_pic_set_prediction_flag
    if (deltaIdxMinus1) {
        w.Ue(*deltaIdxMinus1);
    }
    w.Flag(deltaRps < 0).Ue(static_cast<std::uint32_t>(deltaRps < 0 ? -deltaRps : deltaRps) - 1);
    for (const EntryFlags& entry : flags) {
        w.Flag(entry.used);
        if (!entry.used) {
            w.Flag(entry.useDelta);
        }
    }
}

using Sets = std::array<StRefPicSet, 65>;

// Set 0: S0 {-1, -3}, S1 {+2}. Set 1 from set 0 with deltaRps +1: the entry -1 lands on the
// current picture (POC difference 0) and is dropped although used, so set 1 has two entries,
// not the three a count of the flags would give. Set 2 from set 1 with deltaRps -1 must then
// read exactly three flag groups.
void WriteChain(BitWriter& w) {
    WriteExplicitRefPicSet(w, false, {1, 2}, {2});
    WritePredictedSet(w, +1, {{true, true}, {false, true}, {true, true}, {false, false}});
    WritePredictedSet(w, -1, {{true, true}, {true, true}, {true, true}});
}

TEST(StRefPicSetTest, DerivesPredictedSetsAsTheStandardDoes) {
    BitWriter w;
    WriteChain(w);
    w.U(8, 0xA5); // a marker right after the last set
    CBitRing reader(CBitRing::kMaxStorageSize);
    reader.Write(w.Bytes().data(), static_cast<std::int32_t>(w.Bytes().size()));
    Sets sets{};
    for (std::uint32_t index = 0; index < 3; ++index) {
        ASSERT_TRUE(ReadStRefPicSet(reader, index, 3, sets)) << index;
    }

    EXPECT_EQ(SidesOf(sets[0]), (Sides{{-1, -3}, {2}}));
    EXPECT_EQ(SidesOf(sets[1]), (Sides{{-2}, {3}}));
    EXPECT_EQ(SidesOf(sets[2]), (Sides{{-1, -3}, {2}}));
    EXPECT_EQ(reader.ReadBits(8), 0xA5u);
}

// Entries that change side keep each side ordered closest to the current picture first.
TEST(StRefPicSetTest, OrdersEachSideClosestFirst) {
    BitWriter w;
    WriteExplicitRefPicSet(w, false, {}, {1, 1});                         // S1 {+1, +2}
    WritePredictedSet(w, -3, {{true, true}, {true, true}, {true, true}}); // all negative
    WriteExplicitRefPicSet(w, true, {1, 1}, {});                          // S0 {-1, -2}
    WritePredictedSet(w, +3, {{true, true}, {true, true}, {true, true}}); // all positive
    CBitRing reader(CBitRing::kMaxStorageSize);
    reader.Write(w.Bytes().data(), static_cast<std::int32_t>(w.Bytes().size()));
    Sets sets{};
    for (std::uint32_t index = 0; index < 4; ++index) {
        ASSERT_TRUE(ReadStRefPicSet(reader, index, 4, sets)) << index;
    }
    EXPECT_EQ(SidesOf(sets[1]), (Sides{{-1, -2, -3}, {}}));
    EXPECT_EQ(SidesOf(sets[3]), (Sides{{}, {1, 2, 3}}));
}

TEST(StRefPicSetTest, SliceHeaderSetNamesItsReferenceSet) {
    BitWriter w;
    WriteExplicitRefPicSet(w, false, {2}, {});
    WriteExplicitRefPicSet(w, true, {}, {1, 1});
    // stRpsIdx 2 = num_short_term_ref_pic_sets: predicts from set 0 (delta_idx_minus1 1).
    WritePredictedSet(w, -1, {{true, true}, {true, true}}, 1);
    CBitRing reader(CBitRing::kMaxStorageSize);
    reader.Write(w.Bytes().data(), static_cast<std::int32_t>(w.Bytes().size()));
    Sets sets{};
    ASSERT_TRUE(ReadStRefPicSet(reader, 0, 2, sets));
    ASSERT_TRUE(ReadStRefPicSet(reader, 1, 2, sets));
    ASSERT_TRUE(ReadStRefPicSet(reader, 2, 2, sets));
    EXPECT_EQ(SidesOf(sets[2]), (Sides{{-1, -3}, {}}));
}

struct BoundCase {
    const char* name;
    friend void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }
    void (*write)(BitWriter&);
    bool accepted;
};

class StRefPicSetBoundTest : public testing::TestWithParam<BoundCase> {};

// Reads set 1 after a set 0 of sixteen entries on each side.
TEST_P(StRefPicSetBoundTest, HoldsValuesToTheirRange) {
    BitWriter w;
    WriteExplicitRefPicSet(w, false, std::vector<std::uint32_t>(16, 1),
                           std::vector<std::uint32_t>(16, 1));
    GetParam().write(w);
    CBitRing reader(CBitRing::kMaxStorageSize);
    reader.Write(w.Bytes().data(), static_cast<std::int32_t>(w.Bytes().size()));
    Sets sets{};
    ASSERT_TRUE(ReadStRefPicSet(reader, 0, 2, sets));
    EXPECT_EQ(ReadStRefPicSet(reader, 1, 2, sets), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StRefPicSetBoundTest,
    testing::Values(
        BoundCase{"SixteenPerSide",
                  [](BitWriter& w) {
                      WriteExplicitRefPicSet(w, true, std::vector<std::uint32_t>(16, 1),
                                             std::vector<std::uint32_t>(16, 32768));
                  },
                  true},
        BoundCase{"SeventeenNegative",
                  [](BitWriter& w) {
                      WriteExplicitRefPicSet(w, true, std::vector<std::uint32_t>(17, 1), {});
                  },
                  false},
        BoundCase{"SeventeenPositive",
                  [](BitWriter& w) {
                      WriteExplicitRefPicSet(w, true, {}, std::vector<std::uint32_t>(17, 1));
                  },
                  false},
        BoundCase{"HugeCount", [](BitWriter& w) { w.Flag(false).Ue(0xFFFFFFFEu); }, false},
        BoundCase{"StepBeyond2To15",
                  [](BitWriter& w) { WriteExplicitRefPicSet(w, true, {32769}, {}); }, false},
        BoundCase{"DeltaRpsBeyond2To15", [](BitWriter& w) { WritePredictedSet(w, 32769, {}); },
                  false},
        // All 33 entries kept with deltaRps -40: every one becomes negative, 33 > 16.
        BoundCase{"PredictedSideOverflows",
                  [](BitWriter& w) {
                      WritePredictedSet(w, -40, std::vector<EntryFlags>(33, {true, true}));
                  },
                  false},
        // deltaRps -1: the positives +1..+16 become 0..+15 (0 is the current picture and is
        // dropped), the negatives become -2..-17 with -17 not kept, and the reference picture
        // adds -1: sixteen on S0, fifteen on S1.
        BoundCase{"PredictedSidesAtTheLimit",
                  [](BitWriter& w) {
                      std::vector<EntryFlags> flags(33, {true, true});
                      flags[15] = {false, false}; // drop S0[15] = -16 + 0
                      WritePredictedSet(w, -1, flags);
                  },
                  true}),
    [](const testing::TestParamInfo<BoundCase>& info) { return info.param.name; });

TEST(StRefPicSetTest, SliceHeaderReferenceMustBeAnEarlierSet) {
    BitWriter w;
    WriteExplicitRefPicSet(w, false, {1}, {});
    WritePredictedSet(w, 1, {{true, true}, {true, true}}, 1); // delta_idx_minus1 1 at index 1
    CBitRing reader(CBitRing::kMaxStorageSize);
    reader.Write(w.Bytes().data(), static_cast<std::int32_t>(w.Bytes().size()));
    Sets sets{};
    ASSERT_TRUE(ReadStRefPicSet(reader, 0, 1, sets));
    EXPECT_FALSE(ReadStRefPicSet(reader, 1, 1, sets));
}

TEST(StRefPicSetTest, RejectsAnIndexItCannotStore) {
    CBitRing reader(CBitRing::kMaxStorageSize);
    std::array<StRefPicSet, 2> sets{};
    EXPECT_FALSE(ReadStRefPicSet(reader, 2, 4, sets));
    EXPECT_FALSE(ReadStRefPicSet(reader, 1, 0, sets));
}

} // namespace
