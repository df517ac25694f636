// Stress through the FLV filter in a graph: hundreds of seeks arriving at once through the
// filter and both output pins from several threads while packets flow, Pause / Run / Stop
// cycles, reconnection to other files, and destruction while running. At the end every
// packet has been delivered or destroyed (the heap is back where it was), no thread is left,
// and a final playback still delivers every sample.
#include "platform/sdk/reference_time_units.h"
#include "splitter/private_interfaces.h"
#include "tests/flv/flv_files.h"
#include "tests/robustness/allocation_meter.h"
#include "tests/robustness/hostile_corpus.h"
#include "tests/robustness/splitter_session.h"
#include "tests/robustness/watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

namespace robustness {
namespace {

using namespace std::chrono_literals;

constexpr auto kStressTimeLimit = 600s;
constexpr auto kGenerousWait = 60s;
constexpr int kSeeksPerThread = 150;
constexpr int kMainSteps = 200;

std::size_t ThreadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task :
         std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

// A file long enough that a seek lands inside the stream, with or without an index.
Bytes LongFile(bool index) {
    flvfiles::AvFile plan;
    plan.frames = 500; // 20 s
    plan.metadata = index;
    plan.keyframeIndex = index;
    return flvfiles::AvcAac(plan);
}

ComPtr<CMemoryAsyncReader> ReaderOf(const Bytes& bytes) {
    return CMemoryAsyncReader::Create(bytes);
}

class FlvStressTest : public ::testing::Test {
protected:
    std::atomic<long> seeks{0};
    Watchdog watchdog;
};

// Seeks on their own threads through `seeking` until `count` are done.
std::thread Seeker(ComPtr<IMediaSeeking> seeking, std::uint32_t seed, REFERENCE_TIME span,
                   std::atomic<long>& seeks) {
    return std::thread([seeking, seed, span, &seeks] {
        std::mt19937 random(seed);
        for (int i = 0; i < kSeeksPerThread; ++i) {
            REFERENCE_TIME target = std::uniform_int_distribution<REFERENCE_TIME>(0, span)(random);
            EXPECT_EQ(seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr,
                                            AM_SEEKING_NoPositioning),
                      S_OK);
            ++seeks;
            if (random() % 4 == 0) {
                std::this_thread::sleep_for(1ms);
            }
        }
    });
}

// The main thread's share: state changes, seeks through the filter, keyframe seeks, and
// waits for samples to flow.
void ChangeStates(SplitterSession& session, std::uint32_t seed, REFERENCE_TIME span,
                  std::atomic<long>& seeks) {
    std::mt19937 random(seed);
    for (int step = 0; step < kMainSteps; ++step) {
        switch (random() % 8) {
        case 0:
            EXPECT_EQ(session.Stop(), S_OK);
            break;
        case 1:
            EXPECT_EQ(session.Pause(), S_OK);
            break;
        case 2:
            EXPECT_EQ(session.Run(), S_OK);
            break;
        case 3:
            session.WaitForSamples(session.Total().samples, 20ms); // let packets flow a while
            break;
        case 4:
            session.Splitter().SetSeekingProperty(1);
            [[fallthrough]];
        default:
            EXPECT_EQ(session.Seek(std::uniform_int_distribution<REFERENCE_TIME>(0, span)(random)),
                      S_OK);
            ++seeks;
            break;
        }
    }
}

// After the storm, a playback from the start delivers what a fresh graph delivers.
void ExpectAWholePlayback(SplitterSession& session, const std::vector<std::uint64_t>& expected) {
    ASSERT_EQ(session.Stop(), S_OK);
    // Two requests, so that neither can be taken for the position the filter is at.
    ASSERT_EQ(session.Seek(1), S_OK);
    ASSERT_EQ(session.Seek(0), S_OK);
    const std::vector<SinkTally> before = session.Tallies();
    ASSERT_EQ(before.size(), expected.size());
    ASSERT_EQ(session.Run(), S_OK);
    ASSERT_TRUE(session.WaitForNextEndOfStreams(before, kGenerousWait));
    ASSERT_EQ(session.Stop(), S_OK);
    const std::vector<SinkTally> after = session.Tallies();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(after[i].samples - before[i].samples, expected[i]) << "sink " << i;
        EXPECT_EQ(after[i].malformed, 0u);
    }
}

TEST_F(FlvStressTest, SeeksFromEveryThreadStateChangesReconnectionAndDestructionWhileRunning) {
    WatchdogScope guard(watchdog, kStressTimeLimit, "the FLV stress run");
    const Bytes indexed = LongFile(true);
    const Bytes scanned = LongFile(false); // seeks scan the file
    const Bytes hevc = CorpusFile("hevc13");
    const std::vector<const Bytes*> files = {&indexed, &scanned, &hevc};
    std::vector<std::vector<std::uint64_t>> expected;
    for (const Bytes* file : files) {
        expected.push_back(SamplesOfAPlayback(*file, kGenerousWait));
    }

    const std::size_t threadsBefore = ThreadCount();
    const std::int64_t heapBefore = LiveHeapBytes();
    {
        SplitterSession session;
        for (std::size_t f = 0; f < files.size(); ++f) {
            const HRESULT hr = f == 0 ? session.Connect(ReaderOf(*files[f]), {})
                                      : session.Reconnect(ReaderOf(*files[f]));
            ASSERT_EQ(hr, S_OK) << "file " << f;
            const REFERENCE_TIME span = session.Duration() + 1000 * kReferenceTimePerMs;
            ASSERT_EQ(session.Run(), S_OK);
            std::vector<std::thread> seekers;
            seekers.push_back(Seeker(ComPtr<IMediaSeeking>(session.FilterSeeking()),
                                     static_cast<std::uint32_t>(100 + f), span, seeks));
            for (std::size_t pin = 0; pin < session.SinkCount(); ++pin) {
                seekers.push_back(Seeker(session.PinSeeking(pin),
                                         static_cast<std::uint32_t>(200 + 10 * f + pin), span,
                                         seeks));
            }
            ChangeStates(session, static_cast<std::uint32_t>(300 + f), span, seeks);
            for (std::thread& t : seekers) {
                t.join();
            }
            ExpectAWholePlayback(session, expected[f]);
        }
        // Destruction while running: every reference goes while packets flow, and the
        // graph's end must end every thread.
        ASSERT_EQ(session.Run(), S_OK);
        ASSERT_TRUE(session.WaitForSamples(0, kGenerousWait));
        session.Abandon();
    }
    EXPECT_EQ(ThreadCount(), threadsBefore);
    EXPECT_EQ(LiveHeapBytes(), heapBefore) << "bytes still held after the graph went";
    std::printf("[stress] %ld seeks over %zu files\n", seeks.load(), files.size());
}

} // namespace
} // namespace robustness
