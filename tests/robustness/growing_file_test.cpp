// A file that is still being written while the graph plays it: in memory, and as a real
// file appended to on disk and read by the platform's file source in growing mode. Playback
// follows the writer to the end and ends cleanly once the file is complete; a Stop or a seek
// that comes while the splitter waits for data is served at once. The splitter's stall limit
// is set far beyond every deadline here, so that only a prompt answer meets them.
#include "platform/sdk/reference_time_units.h"
#include "tests/flv/flv_files.h"
#include "tests/flv/flv_graph.h"
#include "tests/robustness/flv_mutations.h"
#include "tests/robustness/splitter_session.h"
#include "tests/robustness/watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace robustness {
namespace {

using namespace std::chrono_literals;
using flvtest::Bytes;

constexpr auto kGenerousWait = 60s;
// A Stop or seek that waits for data which will not come must still return well inside
// this; the stall limit below is twenty times as long.
constexpr auto kPromptCommand = 30s;
constexpr DWORD kStallLimitMs = 600'000;
constexpr std::size_t kChunk = 700;
constexpr std::size_t kInitialBytes = 2048; // the header, the sequence headers, a few frames

// A recording with its metadata up front (so that the duration is known before the end
// has arrived), 8 s of video and audio.
Bytes Recording() {
    flvfiles::AvFile plan;
    plan.frames = 200;
    plan.metadata = true;
    return flvfiles::AvcAac(plan);
}

std::uint64_t Sum(const std::vector<std::uint64_t>& values) {
    std::uint64_t total = 0;
    for (const std::uint64_t v : values) {
        total += v;
    }
    return total;
}

// Reveals `bytes` of the stream chunk by chunk through `reveal`, paced so that the reader
// catches up in between; the last chunk waits until samples have flowed, so that playback
// has certainly begun before the file is complete.
std::thread Writer(std::size_t from, std::size_t size,
                   const std::function<void(std::size_t)>& reveal,
                   const std::function<bool()>& playbackBegan, std::atomic<bool>& beganInTime) {
    return std::thread([=, &beganInTime] {
        std::size_t written = from;
        while (written + kChunk < size) {
            written += kChunk;
            reveal(written);
            std::this_thread::sleep_for(5ms); // pacing only; nothing depends on it
        }
        beganInTime = playbackBegan();
        reveal(size);
    });
}

class GrowingFileTest : public ::testing::Test {
protected:
    const Bytes file = Recording();
    const std::vector<std::uint64_t> expected = SamplesOfAPlayback(file, kGenerousWait);
    Watchdog watchdog;
};

TEST_F(GrowingFileTest, PlaybackFollowsAnInMemoryWriterToTheEnd) {
    WatchdogScope guard(watchdog, 300s, "playback of a file growing in memory");
    ASSERT_EQ(expected.size(), 2u);
    const auto reader = CMemoryAsyncReader::Create(file);
    reader->SetAvailable(kInitialBytes);
    SplitterSession session;
    ASSERT_EQ(session.Connect(reader, {false, 0, 0, kStallLimitMs}), S_OK);
    ASSERT_EQ(session.Run(), S_OK);
    std::atomic<bool> began{false};
    std::thread writer = Writer(
        kInitialBytes, file.size(), [&](std::size_t n) { reader->SetAvailable(LONGLONG(n)); },
        [&] {
            const bool flowing = session.WaitForSamples(0, kGenerousWait);
            return flowing && session.Total().endOfStreams == 0; // not ended before the end
        },
        began);
    EXPECT_TRUE(session.WaitForEndOfStreams(1, kGenerousWait));
    writer.join();
    EXPECT_TRUE(began);
    EXPECT_EQ(session.Total().samples, Sum(expected));
    EXPECT_EQ(session.Total().endOfStreams, 2);
    EXPECT_EQ(session.Stop(), S_OK);
}

TEST_F(GrowingFileTest, AnIndexWhoseTagsHaveNotArrivedIsKeptWithoutWaitingForThem) {
    WatchdogScope guard(watchdog, 300s, "connecting to a growing file with an index");
    flvfiles::AvFile plan;
    plan.frames = 200;
    plan.startMs = 3000;
    plan.metadata = true;
    plan.keyframeIndex = true;
    const auto reader = CMemoryAsyncReader::Create(flvfiles::AvcAac(plan));
    constexpr std::size_t kAvailable = 1200; // through the first key frame
    reader->SetAvailable(kAvailable);
    SplitterSession session;
    // A wait for the indexed tags would last the stall limit, far beyond the watchdog.
    ASSERT_EQ(session.Connect(reader, {false, 0, 0, kStallLimitMs}), S_OK);
    const CKeyframeIndex* index = session.Splitter().KeyframeIndex();
    ASSERT_NE(index, nullptr);
    ASSERT_EQ(index->entryCount, 20);
    ASSERT_GT(index->positions[1], kAvailable);
    EXPECT_EQ(index->times[0], 0); // file times, counted from the origin at 3 s
    EXPECT_EQ(index->times[1], 400 * kReferenceTimePerMs);
}

TEST_F(GrowingFileTest, PlaybackFollowsAFileAppendedOnDiskToTheEnd) {
    WatchdogScope guard(watchdog, 300s, "playback of a file growing on disk");
    FlvGraph::Options options;
    options.growingTotal = static_cast<LONGLONG>(file.size());
    options.initialBytes = kInitialBytes;
    options.stallLimitMs = kStallLimitMs;
    FlvGraph graph(file, options);
    ASSERT_EQ(graph.Connect(), S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
    const auto delivered = [&] {
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < graph.StreamCount(); ++i) {
            total += graph.Stream(i).samples.size();
        }
        return total;
    };
    std::atomic<bool> began{false};
    std::size_t appended = kInitialBytes;
    std::thread writer = Writer(
        kInitialBytes, file.size(),
        [&](std::size_t n) {
            graph.Append(n - appended);
            appended = n;
        },
        [&] {
            for (auto deadline = std::chrono::steady_clock::now() + kGenerousWait;
                 std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(1ms)) {
                if (delivered() > 0) {
                    return graph.Stream(0).endOfStreams == 0;
                }
            }
            return false;
        },
        began);
    EXPECT_TRUE(graph.WaitForEndOfStream());
    writer.join();
    EXPECT_TRUE(began);
    EXPECT_EQ(delivered(), Sum(expected));
    EXPECT_EQ(graph.Stop(), S_OK);
}

// The first `bytes` of the file are there, the rest never comes unless the test reveals it;
// the session has delivered every sample those bytes hold, so the splitter waits for data.
class GrowingFileStalledSourceTest : public GrowingFileTest {
protected:
    void StartAndStall(std::size_t bytes) {
        Bytes head(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(bytes));
        const std::uint64_t held = Sum(SamplesOfAPlayback(head, kGenerousWait));
        ASSERT_GT(held, 0u);
        reader = CMemoryAsyncReader::Create(file);
        reader->SetAvailable(static_cast<LONGLONG>(bytes));
        ASSERT_EQ(session.Connect(reader, {false, 0, 0, kStallLimitMs}), S_OK);
        ASSERT_EQ(session.Run(), S_OK);
        ASSERT_TRUE(session.WaitForSamples(held - 1, kGenerousWait));
    }

    ComPtr<CMemoryAsyncReader> reader;
    SplitterSession session;
};

// The writer's edge falls between two records: the next record is waited for, and playback
// goes on when it comes (it used to end there, losing the rest of the file).
TEST_F(GrowingFileStalledSourceTest, AnEdgeBetweenTwoRecordsIsWaitedAt) {
    const std::vector<std::size_t> records = RecordStarts(file);
    StartAndStall(records[records.size() / 2]);
    const std::vector<SinkTally> before = session.Tallies();
    reader->SetAvailable(static_cast<LONGLONG>(file.size()));
    ASSERT_TRUE(session.WaitForNextEndOfStreams(before, kGenerousWait));
    EXPECT_EQ(session.Total().samples, Sum(expected));
    EXPECT_EQ(session.Total().endOfStreams, 2);
}

TEST_F(GrowingFileStalledSourceTest, StopWhileWaitingForDataIsServedAtOnce) {
    StartAndStall(file.size() / 2);
    {
        WatchdogScope guard(watchdog, kPromptCommand, "a Stop while the splitter waits for data");
        EXPECT_EQ(session.Stop(), S_OK);
    }
    EXPECT_EQ(session.Total().endOfStreams, 0); // the data did not end: it stopped
}

TEST_F(GrowingFileStalledSourceTest, SeeksWhileWaitingForDataAreServedAtOnceAndPlaybackGoesOn) {
    StartAndStall(file.size() / 2);
    // Back into the data that is there, then beyond it.
    for (const REFERENCE_TIME target : {kReferenceTimePerSecond, 7 * kReferenceTimePerSecond}) {
        SCOPED_TRACE(::testing::Message() << target);
        const std::vector<SinkTally> before = session.Tallies();
        {
            WatchdogScope guard(watchdog, kPromptCommand, "a seek while the splitter waits");
            EXPECT_EQ(session.Seek(target), S_OK);
        }
        ASSERT_TRUE(session.WaitForEverySink(
            [&](std::size_t i, const SinkTally& t) {
                return t.newSegments > before[i].newSegments;
            },
            kGenerousWait));
    }
    const std::vector<SinkTally> before = session.Tallies();
    reader->SetAvailable(static_cast<LONGLONG>(file.size()));
    EXPECT_TRUE(session.WaitForNextEndOfStreams(before, kGenerousWait));
    EXPECT_EQ(session.Stop(), S_OK);
}

} // namespace
} // namespace robustness
