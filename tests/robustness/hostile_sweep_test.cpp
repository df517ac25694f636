// The hostile-file sweep: every file of the corpus, cut and corrupted in every way the
// mutation list knows, goes through stream discovery, playback to the end and seeks. None
// may crash, hang (a watchdog whose limit depends only on the file's size ends the program
// with the case's name) or hold memory out of proportion to the file (the heap's peak during
// a case is measured against the file's size). Each failure names the corpus file and the
// mutation, seed and offset included, so that it can be replayed.
#include "platform/sdk/reference_time_units.h"
#include "splitter/private_interfaces.h"
#include "tests/robustness/allocation_meter.h"
#include "tests/robustness/flv_mutations.h"
#include "tests/robustness/hostile_corpus.h"
#include "tests/robustness/splitter_session.h"
#include "tests/robustness/watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <random>

namespace robustness {
namespace {

using namespace std::chrono_literals;

// Generous bounds for a loaded machine and a sanitizer build; they only have to separate a
// hang from slow progress, and depend on nothing but the file's size.
constexpr auto kCaseTimeBase = 60s;
constexpr auto kCaseTimePerKiB = 100ms;
constexpr auto kSegmentWait = 30s;
// Heap a case may hold at its peak beyond the bytes it was given: the graph, its threads'
// bookkeeping, the reader's cache, the media types and allocators, and a per-byte share for
// the packets in flight (start-code conversion can make four bytes of one).
constexpr std::int64_t kHeapBase = 512 << 10;
constexpr std::int64_t kHeapPerFileByte = 16;
// What the sinks may receive in one segment: every byte of the file four times over, and
// parameter sets in front.
constexpr std::uint64_t kDeliveredPerFileByte = 4;
constexpr std::uint64_t kDeliveredSlack = 64 << 10;
constexpr int kSeeks = 3;
constexpr REFERENCE_TIME kDefaultSpan =
    kReferenceTimePerSecond; // 1 s, when the file states no duration

// Totals of the whole program run, printed at its end.
std::atomic<long> totalFiles{0};
std::atomic<long> totalOperations{0};

class SweepReport : public ::testing::Environment {
public:
    void TearDown() override {
        std::printf("[sweep] in all: %ld files, %ld operations\n", totalFiles.load(),
                    totalOperations.load());
    }
};
const auto* const kReport = ::testing::AddGlobalTestEnvironment(new SweepReport);

std::uint32_t SeedOf(const std::string& name) {
    std::uint32_t hash = 2166136261u; // FNV-1a: the same seed on every platform
    for (const char c : name) {
        hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
    }
    return hash;
}

std::chrono::milliseconds CaseTimeLimit(std::size_t bytes) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(kCaseTimeBase) +
           kCaseTimePerKiB * static_cast<long>(bytes / 1024 + 1);
}

struct CaseResult {
    bool connected = false;
    int operations = 0;
    std::int64_t peakHeap = 0;
};

class Sweeper {
public:
    Sweeper(std::string fileName, std::uint32_t seed) : fileName(std::move(fileName)), seed(seed) {}

    CaseResult Run(const Bytes& bytes, const std::string& description, std::size_t index) {
        const std::string name = fileName + ", " + description;
        SCOPED_TRACE(name);
        WatchdogScope guard(watchdog, CaseTimeLimit(bytes.size()), name);
        const std::int64_t before = LiveHeapBytes();
        ResetHeapPeak();
        CaseResult result;
        {
            SplitterSession session;
            result.connected =
                SUCCEEDED(session.Connect(CMemoryAsyncReader::Create(bytes), SettingsFor(index)));
            ++result.operations;
            if (result.connected) {
                result.operations += Play(session, bytes.size(), index);
            }
        }
        result.peakHeap = PeakHeapBytes() - before;
        EXPECT_LE(result.peakHeap, kHeapBase + kHeapPerFileByte * std::int64_t(bytes.size()))
            << name << ": heap peak for a file of " << bytes.size() << " bytes";
        return result;
    }

private:
    // Start-code output on every fourth case, the thumbnail mode on every seventh.
    static SessionSettings SettingsFor(std::size_t index) {
        SessionSettings settings;
        settings.avcAnnexB = index % 4 == 1 ? 1 : 0;
        settings.hevcAnnexB = index % 4 == 1 ? 1 : 0;
        settings.thumbnail = index % 7 == 3;
        return settings;
    }

    // Playback to the end, then the seeks, each played to its end; the operations done.
    int Play(SplitterSession& session, std::size_t fileBytes, std::size_t index) {
        int operations = 0;
        int segments = 1;
        EXPECT_EQ(session.Run(), S_OK);
        EXPECT_TRUE(session.WaitForEndOfStreams(segments, kSegmentWait)) << "playback";
        ++operations;
        std::mt19937 random(seed + static_cast<std::uint32_t>(index));
        const REFERENCE_TIME duration = session.Duration();
        const REFERENCE_TIME span = duration > 0 ? duration + duration / 2 : kDefaultSpan;
        REFERENCE_TIME previous = -1;
        for (int i = 0; i < kSeeks; ++i) {
            REFERENCE_TIME target = std::uniform_int_distribution<REFERENCE_TIME>(0, span)(random);
            // A request for where the filter already is, or for the last target again
            // through another caller, starts no new segment.
            while (target == previous || target == session.CurrentPosition()) {
                ++target;
            }
            previous = target;
            if (i == 1) {
                session.Splitter().SetSeekingProperty(1);
            }
            ComPtr<IMediaSeeking> pin = session.PinSeeking(0);
            EXPECT_EQ(session.Seek(target, i == 2 ? pin.Get() : nullptr), S_OK);
            EXPECT_TRUE(session.WaitForEndOfStreams(++segments, kSegmentWait))
                << "seek to " << target;
            ++operations;
        }
        EXPECT_EQ(session.Stop(), S_OK);
        const SinkTally total = session.Total();
        EXPECT_EQ(total.malformed, 0u);
        EXPECT_LE(total.bytes,
                  std::uint64_t(segments) * (kDeliveredPerFileByte * fileBytes + kDeliveredSlack));
        return operations;
    }

    const std::string fileName;
    const std::uint32_t seed;
    Watchdog watchdog;
};

class HostileSweepTest : public ::testing::TestWithParam<std::string> {};

TEST_P(HostileSweepTest, NoCutOrCorruptedFileCrashesHangsOrHoldsTooMuch) {
    const Bytes original = CorpusFile(GetParam());
    ASSERT_FALSE(original.empty());
    const std::uint32_t seed = SeedOf(GetParam());
    Sweeper sweeper(GetParam(), seed);

    // The file itself plays, or the sweep would test nothing.
    const CaseResult intact = sweeper.Run(original, "intact", 0);
    ASSERT_TRUE(intact.connected);
    ASSERT_FALSE(HasFailure());

    const std::vector<Mutation> mutations = HostileMutations(original, seed);
    long files = 1;
    long operations = intact.operations;
    long refused = 0;
    std::int64_t largestPeak = intact.peakHeap;
    for (std::size_t i = 0; i < mutations.size(); ++i) {
        Bytes bytes = original;
        mutations[i].apply(bytes);
        const CaseResult r = sweeper.Run(bytes, mutations[i].description, i + 1);
        ++files;
        operations += r.operations;
        refused += r.connected ? 0 : 1;
        largestPeak = std::max(largestPeak, r.peakHeap);
    }
    totalFiles += files;
    totalOperations += operations;
    std::printf("[sweep] %s (%zu bytes, seed %u): %ld files, %ld operations, %ld refused at "
                "discovery, largest heap peak %lld bytes\n",
                GetParam().c_str(), original.size(), seed, files, operations, refused,
                static_cast<long long>(largestPeak));
}

INSTANTIATE_TEST_SUITE_P(Corpus, HostileSweepTest, ::testing::ValuesIn(CorpusNames()),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace robustness
