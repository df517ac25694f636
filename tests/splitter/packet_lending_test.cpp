// Samples that are the packets themselves, and the copy a downstream insisting on its own
// allocator gets instead: the same samples either way.
#include "splitter_fixture.h"

#include "platform/sdk/media_guids.h"

namespace {

// Runs one script twice, first with packets lent and then with packets copied into the sinks'
// allocators, and requires equal samples from both runs. Each run builds its own graph and tears
// it down, and the comparison waits until both are recorded.
class PacketLendingTest : public SplitterFixture {};

// What a sink saw, without the cross-sink ordering.
struct Seen {
    std::vector<BYTE> data;
    bool hasTime;
    REFERENCE_TIME start;
    REFERENCE_TIME stop;
    bool syncPoint;
    bool discontinuity;
    bool preroll;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> SeenBy(const CTestSink& sink) {
    std::vector<Seen> seen;
    for (const TestSinkEvent& e : sink.Samples()) {
        // The values must stand in the order in which the struct declares its fields.
        seen.push_back(
            {e.data, e.hasTime, e.start, e.stop, e.syncPoint, e.discontinuity, e.preroll});
    }
    return seen;
}

TEST_F(PacketLendingTest, LentAndCopiedSamplesAreTheSame) {
    std::vector<std::vector<Seen>> byPath;
    for (const bool insisting : {false, true}) {
        SCOPED_TRACE(insisting ? "downstream insists on its allocator" : "packets lent");
        sinksInsistOnOwnAllocator = insisting;
        Build(DefaultScript());
        for (int n = 0; splitter->OutputPin(n); ++n) {
            EXPECT_EQ(splitter->OutputPin(n)->LendsPackets(), !insisting) << "pin " << n;
            EXPECT_EQ(Sink(n).AllocatorReadOnly(), !insisting) << "pin " << n;
        }
        ASSERT_EQ(Pause(), S_OK);
        ASSERT_TRUE(WaitForEndOfStream());
        // Video goes first and audio after it, 30 samples each, because the order between two
        // delivery threads can differ from run to run.
        std::vector<Seen> seen = SeenBy(Sink(0));
        const std::vector<Seen> audio = SeenBy(Sink(1));
        seen.insert(seen.end(), audio.begin(), audio.end());
        EXPECT_EQ(seen.size(), 60u);
        byPath.push_back(std::move(seen));
        ASSERT_EQ(Stop(), S_OK);
        TearDown();
    }
    EXPECT_TRUE(byPath[0] == byPath[1]);
}

} // namespace
