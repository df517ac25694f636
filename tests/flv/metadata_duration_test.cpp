// onMetaData's duration on a recording whose times begin late: kept when it fits the tags,
// counted from the origin when an injector wrote the last tag's file time, else the tags'.
#include "platform/sdk/reference_time_units.h"
#include "tests/flv/flv_files.h"
#include "tests/flv/flv_graph.h"

#include <gtest/gtest.h>

namespace {

constexpr REFERENCE_TIME kMs = kReferenceTimePerMs;

TEST(MetadataDurationTest, IsPutOnTheTimeLineOfTheTags) {
    struct Case {
        const char* name;
        std::uint32_t startMs;
        double shiftSeconds; // added to the written 10 s
        REFERENCE_TIME expected;
    };
    const Case cases[] = {
        {"fits the tags", 5'000'000, 0, 10'000 * kMs},
        {"the last tag's file time (yamdi)", 5'000'000, 5000, 10'000 * kMs},
        {"neither (flvmeta): the span of the tags", 5'000'000, 9000, 9'960 * kMs},
        // Times from 0: the metadata is believed, as FFmpeg believes it.
        {"from 0, longer than the tags", 0, 100, 110'000 * kMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        flvfiles::AvFile plan;
        plan.frames = 250; // the last at 9.96 s
        plan.audio = false;
        plan.startMs = c.startMs;
        plan.headersAtZero = c.startMs != 0;
        plan.metadata = true;
        plan.durationShiftSeconds = c.shiftSeconds;
        FlvGraph g(flvfiles::AvcAac(plan));
        ASSERT_EQ(g.Connect(), S_OK);
        EXPECT_TRUE(g.Splitter().DurationFromMetadata());
        EXPECT_EQ(g.Splitter().Duration(), c.expected);
    }
}

} // namespace
