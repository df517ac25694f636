// The time-line repair on its own: which timestamp jumps are repaired with which offset, the
// other stream's tags around a jump, composition-free comparison per stream, the cap.
#include "flv/time_repair.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct FedTag {
    TimeRepairStream stream;
    std::uint32_t rawMs;
};

// Feeds the tags as consecutive 100-byte records from 0; the offset each tag gets.
std::vector<std::int64_t> Feed(FlvTimeRepair& repair, const std::vector<FedTag>& tags) {
    std::vector<std::int64_t> offsets;
    std::int64_t position = 0;
    for (const FedTag& tag : tags) {
        repair.Learn(tag.stream, position, position + 100, tag.rawMs);
        offsets.push_back(repair.OffsetAt(tag.stream, position));
        position += 100;
    }
    return offsets;
}

constexpr TimeRepairStream A = kRepairAudio;
constexpr TimeRepairStream V = kRepairVideo;

TEST(TimeRepairTest, JumpsAndTheirOffsets) {
    struct Case {
        const char* name;
        TimeRepairSettings settings;
        std::vector<FedTag> tags;
        std::vector<std::int64_t> offsets;
    };
    constexpr std::uint32_t kWrap = 1u << 24;
    const Case cases[] = {
        // A reset continues 1 ms after the latest time of any stream (audio's 10020).
        {"reset", {}, {{V, 10000}, {A, 10020}, {V, 0}, {A, 20}}, {0, 0, 10021, 10021}},
        {"small backward step kept", {}, {{V, 10000}, {V, 8500}}, {0, 0}},
        // A wrap keeps the exact spacing: 2^24 ms added.
        {"24-bit wrap",
         {},
         {{V, kWrap - 40}, {A, kWrap - 20}, {V, 0}, {A, 3}},
         {0, 0, kWrap, kWrap}},
        {"forward jump kept by default", {}, {{V, 1000}, {V, 3'601'000}}, {0, 0}},
        {"forward jump repaired when asked",
         {2000, 5000},
         {{V, 1000}, {V, 3'601'000}},
         {0, 1001 - 3'601'000}},
        // Interleaving: each stream is compared with its own last time, so audio far ahead
        // of video in the file is no jump.
        {"streams apart", {}, {{A, 9000}, {V, 4000}, {A, 9023}, {V, 4040}}, {0, 0, 0, 0}},
        // An audio tag written after video jumped still continues audio's old times: it
        // keeps the old offset, and the next one, on the new times, takes the new one.
        {"straggler of the old times",
         {},
         {{A, 9990}, {V, 10000}, {V, 0}, {A, 10013}, {A, 36}},
         {0, 0, 10001, 0, 10001}},
        {"second stream starts after the repair",
         {},
         {{V, 10000}, {V, 0}, {A, 10}},
         {0, 10001, 10001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlvTimeRepair repair;
        repair.Restart(0, c.settings);
        std::vector<std::int64_t> got = Feed(repair, c.tags);
        got.resize(c.offsets.size());
        EXPECT_EQ(got, c.offsets);
    }
}

TEST(TimeRepairTest, OffsetsAreFoundByPositionAfterTheFact) {
    FlvTimeRepair repair;
    repair.Restart(0, {});
    Feed(repair, {{A, 9990}, {V, 10000}, {V, 0}, {A, 10013}, {A, 36}, {V, 40}});
    // What a seek asks, in any order, is what linear reading gave.
    EXPECT_EQ(repair.OffsetAt(V, 500), 10001);
    EXPECT_EQ(repair.OffsetAt(A, 300), 0);
    EXPECT_EQ(repair.OffsetAt(A, 400), 10001);
    EXPECT_EQ(repair.OffsetAt(V, 100), 0);
    EXPECT_EQ(repair.RepairAt(V, 100), -1);
    EXPECT_EQ(repair.RepairAt(V, 200), 0);
    // Records not at the frontier teach nothing.
    repair.Learn(V, 100, 200, 0);
    EXPECT_EQ(repair.Repairs().size(), 1u);
}

TEST(TimeRepairTest, AConcatenatedFileContinuesEvenWithoutAJump) {
    FlvTimeRepair repair;
    repair.Restart(0, {});
    Feed(repair, {{V, 0}, {A, 500}, {V, 1000}});
    repair.NextFile(300, 313);
    repair.Pass(313, 400); // its onMetaData
    repair.Learn(V, 400, 500, 0);
    repair.Learn(A, 500, 600, 0);
    ASSERT_EQ(repair.Repairs().size(), 1u);
    EXPECT_EQ(repair.Repairs()[0].kind, TimeRepairKind::kNextFile);
    EXPECT_EQ(repair.OffsetAt(V, 400), 1001);
    EXPECT_EQ(repair.OffsetAt(A, 500), 1001);
    EXPECT_EQ(repair.HeaderBefore(313), 300);
    EXPECT_EQ(repair.HeaderBefore(400), -1);
}

TEST(TimeRepairTest, AJumpAtEveryTagIsCappedAndTheLastOffsetHolds) {
    FlvTimeRepair repair;
    repair.Restart(0, {});
    std::vector<FedTag> tags;
    for (int i = 0; i < 5000; ++i) {
        tags.push_back({V, i % 2 == 0 ? 100'000u : 0u});
    }
    const std::vector<std::int64_t> offsets = Feed(repair, tags);
    EXPECT_EQ(repair.Repairs().size(), FlvTimeRepair::kMaxRepairs);
    EXPECT_TRUE(repair.Full());
    EXPECT_EQ(offsets.back(), repair.Repairs().back().offsetMs);
}

} // namespace
