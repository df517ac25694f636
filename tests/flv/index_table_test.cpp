// The keyframe index table: lookup by time, ordered insertion, duplicates and its capacity.
#include "flv/metadata.h"
#include "platform/sdk/reference_time_units.h"

#include <gtest/gtest.h>

namespace {

// Checks the keyframe index as sorted parallel arrays of times and positions. Lookup is expected
// to give the index of the last entry at or before a time, or -1 when there is none. Insert must
// keep times ascending and unique within a fixed capacity, and InsertAll must end in the same
// table as inserting the entries in turn.
std::unique_ptr<CKeyframeIndex> TableOf(std::initializer_list<LONGLONG> seconds) {
    auto table = CKeyframeIndex::Create(16);
    ULONGLONG position = 100;
    for (LONGLONG s : seconds) {
        // position grows before it is passed, so the entries get 200, 300, 400 and so on.
        EXPECT_TRUE(table->Insert(s * kReferenceTimePerSecond, position += 100));
        SCOPED_TRACE(::testing::Message() << s);
    }
    return table;
}

TEST(IndexTableTest, LookupFindsTheLastEntryNotAfterTheTime) {
    const auto table = TableOf({0, 10, 20, 30});
    struct Case {
        LONGLONG time;
        std::int32_t index;
    };
    // With entries at 0, 10, 20 and 30 s, 29 s still belongs to entry 2, and one unit before 10 s
    // belongs to entry 0.
    const Case cases[] = {
        {8 * kReferenceTimePerSecond, 0},      {10 * kReferenceTimePerSecond, 1},
        {35 * kReferenceTimePerSecond, 3},     {-kReferenceTimePerSecond, -1},
        {29 * kReferenceTimePerSecond, 2},     {0, 0},
        {10 * kReferenceTimePerSecond - 1, 0}, {20 * kReferenceTimePerSecond + 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.time);
        EXPECT_EQ(table->Lookup(c.time), c.index) << c.time;
    }

    EXPECT_EQ(TableOf({0, 10})->Lookup(6 * kReferenceTimePerSecond), 0);
    EXPECT_EQ(TableOf({})->Lookup(0), -1);
    EXPECT_EQ(TableOf({5})->Lookup(6 * kReferenceTimePerSecond), 0);
}

TEST(IndexTableTest, LookupOverUnevenAndExtremeTimes) {
    auto table = CKeyframeIndex::Create(8);
    // The span from INT64_MIN to INT64_MAX does not fit in a LONGLONG, so a lookup that subtracted
    // these times would overflow.
    const LONGLONG times[] = {INT64_MIN, -5, 0, 1, 2, 3, 1'000'000'000'000, INT64_MAX};
    for (LONGLONG t : times) {
        SCOPED_TRACE(::testing::Message() << t);
        ASSERT_TRUE(table->Insert(t, 0));
    }
    for (std::int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(table->Lookup(times[i]), i);
        // The last entry has no successor. For the others, one unit before the next time is still
        // at or after their own.
        if (i + 1 < 8) {
            EXPECT_EQ(table->Lookup(times[i + 1] - 1), i);
        }
    }
}

TEST(IndexTableTest, InsertKeepsOrderReplacesDuplicatesAndRefusesWhenFull) {
    auto table = CKeyframeIndex::Create(3);
    EXPECT_TRUE(table->Insert(10, 1));
    EXPECT_TRUE(table->Insert(0, 2));
    // A repeated time replaces position 1 with 3 and takes no new slot, which leaves room for time
    // 5 as the third entry.
    EXPECT_TRUE(table->Insert(10, 3));
    EXPECT_TRUE(table->Insert(5, 4));
    EXPECT_EQ(table->entryCount, 3);
    EXPECT_EQ(table->times[0], 0);
    EXPECT_EQ(table->times[1], 5);
    EXPECT_EQ(table->times[2], 10);
    EXPECT_EQ(table->positions[2], 3u);
    EXPECT_FALSE(table->Insert(7, 5));
    EXPECT_FALSE(table->Insert(10, 6)); // a full table does not update either
    EXPECT_EQ(table->positions[2], 3u);
}

TEST(IndexTableTest, InsertAllMatchesInsertOneByOne) {
    // Times 10 and 30 occur twice and the later position wins, so both tables should hold 0, 10,
    // 20, 25 and 30 with positions 5, 4, 3, 7 and 6.
    const std::vector<std::pair<LONGLONG, ULONGLONG>> entries = {{30, 1}, {10, 2}, {20, 3}, {10, 4},
                                                                 {0, 5},  {30, 6}, {25, 7}};
    auto one = CKeyframeIndex::Create(10);
    for (const auto& [t, p] : entries) {
        one->Insert(t, p);
    }
    auto all = CKeyframeIndex::Create(10);
    all->InsertAll(entries);
    // Stops the test on a mismatch, as the loop reads both tables up to one count.
    ASSERT_EQ(all->entryCount, one->entryCount);
    for (std::int32_t i = 0; i < one->entryCount; ++i) {
        EXPECT_EQ(all->times[i], one->times[i]);
        EXPECT_EQ(all->positions[i], one->positions[i]);
    }
}

TEST(IndexTableTest, InsertAllOfAnIndexWrittenBackwardsStaysFast) {
    constexpr std::int32_t kCount = 500'000;
    std::vector<std::pair<LONGLONG, ULONGLONG>> entries;
    // Descending order is the worst case for shifting insertion: each entry would move all earlier
    // ones, about 125 billion moves in total.
    for (std::int32_t i = kCount; i > 0; --i) {
        entries.emplace_back(i * kReferenceTimePerSecond, static_cast<ULONGLONG>(i));
    }
    auto table = CKeyframeIndex::Create(kCount);
    table->InsertAll(std::move(entries));
    EXPECT_EQ(table->entryCount, kCount);
    EXPECT_EQ(table->times[0], kReferenceTimePerSecond);
    // Entries start at 1 s, so the one for 250,000 s has index 249,999.
    EXPECT_EQ(table->Lookup(250'000 * kReferenceTimePerSecond + 5), 249'999);
}

} // namespace
