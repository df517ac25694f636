// Hostile samples through every enhanced writer: empty, tiny, longer than an Ogg page and
// random payloads either make a file or fail with a reason, never more.
#include "tools/extract/elementary_stream_writer.h"

#include "tests/tools/support/flvsplit_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Sets only what each plan needs; the other members keep their defaults until the test fills in
// those its kind uses.
StreamPlan Plan(StreamKind kind, const char* extension) {
    StreamPlan plan;
    plan.kind = kind;
    plan.extension = extension;
    return plan;
}

class ElementaryStreamWriterTest : public FlvsplitTest {};

TEST_F(ElementaryStreamWriterTest, HostileSamplesEndInAFileOrAReason) {
    StreamPlan ivf = Plan(StreamKind::kIvf, "ivf");
    ivf.ivf.fourcc = 0x31305641;
    StreamPlan ogg = Plan(StreamKind::kOgg, "opus");
    ogg.header = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 1, 0, 0, 0x80, 0xBB, 0, 0, 0, 0, 0};
    StreamPlan annexB = Plan(StreamKind::kAnnexB, "vvc");
    // With four-byte lengths, {0xFC} is too short for a length field, and {0, 0, 0, 1} announces
    // one byte that isn't there.
    annexB.nalLengthSize = 4;
    annexB.parameterSets = {0, 0, 0, 1, 0x00, 0x79};
    StreamPlan flac = Plan(StreamKind::kAsIs, "flac");
    flac.header = Bytes(42, 0);
    // A fixed seed gives the same samples on each run, so a failure can be repeated.
    std::mt19937 random(18);
    // An Ogg page holds at most 255 segments of 255 bytes, 65025 in all; the long sample is three
    // times that.
    std::vector<Bytes> samples = {{}, {0xFC}, {0x83}, Bytes(255 * 255 * 3, 0xFC), {0, 0, 0, 1}};
    for (int i = 0; i < 64; ++i) {
        Bytes sample(random() % 600);
        for (std::uint8_t& byte : sample) {
            byte = static_cast<std::uint8_t>(random());
        }
        samples.push_back(sample);
    }
    // Counts on across the plans, so each file gets its own name.
    int n = 0;
    for (const StreamPlan* plan : {&ivf, &ogg, &annexB, &flac}) {
        SCOPED_TRACE(plan->extension);
        for (const Bytes& sample : samples) {
            // A new file and writer for each sample, so one refusal can't affect the next.
            OutputFile file;
            std::string reason;
            ASSERT_TRUE(file.Create(Scratch(std::to_string(n++) + "." + plan->extension), reason));
            ElementaryStreamWriter writer(*plan, file);
            ASSERT_TRUE(writer.Start());
            // The same payload goes in twice, first with a negative start time, then without one.
            writer.Sample(sample, REFERENCE_TIME{-1});
            writer.Sample(sample);
            // Only a successful Finish is followed by Commit; a refusal must explain itself.
            if (writer.Finish(reason)) {
                EXPECT_TRUE(file.Commit(reason)) << reason;
            } else {
                EXPECT_FALSE(reason.empty());
            }
        }
    }
}

} // namespace
