// Sinks that render in real time, and audio that ends early, starts late, goes missing for
// a minute or comes every few seconds: every frame arrives, and the memory the splitter
// holds stays within a small bound however long the file is.
#include "flv/flv_format.h"
#include "tests/flv/flv_files.h"
#include "tests/robustness/allocation_meter.h"
#include "tests/robustness/splitter_session.h"

#include <gtest/gtest.h>

#include <chrono>

namespace robustness {
namespace {

using flvtest::Bytes;

constexpr std::uint32_t kVideoStepMs = 40;
constexpr std::uint32_t kAudioStepMs = 23;
constexpr std::size_t kVideoFrameBytes = 4'000; // 100 KB/s, 60 MB in ten minutes
constexpr std::size_t kAudioFrameBytes = 350;
// 50 times real speed: ten minutes play in twelve seconds.
constexpr double kPacing = 50.0;
// The heap the playback may add: the flow control's 5 MiB of read-ahead, the packet pool's
// 4 MiB, and room for the samples in flight.
constexpr std::int64_t kHeapBound = 16 * 1024 * 1024;
// What a file five times as long may add to that: nothing that grows with it.
constexpr std::int64_t kLengthAllowance = 2 * 1024 * 1024;

enum class AudioGap {
    kEndsEarly,         // ends 30 s in
    kStartsLate,        // starts 40 % in: longer files start later
    kMissingForAMinute, // the minute around the middle is missing
    kSparse,            // one frame every 5 s: always dry, never quiet
};

struct AudioPlan {
    const char* name;
    AudioGap gap;
};

bool HasAudioAt(AudioGap gap, std::uint32_t t, std::uint32_t durationMs) {
    switch (gap) {
    case AudioGap::kEndsEarly:
        return t < 30'000;
    case AudioGap::kStartsLate:
        return t >= durationMs / 5 * 2;
    case AudioGap::kMissingForAMinute:
        return t < durationMs / 2 - 30'000 || t >= durationMs / 2 + 30'000;
    case AudioGap::kSparse:
        return t % 5'000 < kAudioStepMs;
    }
    return false;
}

struct Recording {
    Bytes file;
    std::uint64_t videoFrames = 0;
    std::uint64_t audioFrames = 0;
};

// VP6 key frames every 40 ms and, where the plan says, AAC every 23 ms, with its
// sequence header before the first frame.
Recording Record(AudioGap gap, std::uint32_t durationMs) {
    Bytes frame = flvfiles::kVp6Key;
    frame.resize(kVideoFrameBytes, 0x5A);
    Bytes aac = flvfiles::kAacFrame;
    aac.resize(kAudioFrameBytes, 0x33);
    Bytes config = flvfiles::kAacConfig;
    config.insert(config.begin(), kFlvAacSequenceHeader);
    flvtest::FlvBuilder b;
    Recording recording;
    bool configured = false;
    std::uint32_t audioTime = 0;
    for (std::uint32_t t = 0; t < durationMs; t += kVideoStepMs) {
        b.Video(t, kFlvFrameKey, kFlvCodecVp6, frame);
        ++recording.videoFrames;
        for (; audioTime < t + kVideoStepMs; audioTime += kAudioStepMs) {
            if (!HasAudioAt(gap, audioTime, durationMs)) {
                continue;
            }
            if (!configured) {
                b.Audio(audioTime, kFlvSoundAac, 3, 1, 1, config);
                configured = true;
            }
            b.Audio(audioTime, kFlvSoundAac, 3, 1, 1, aac);
            ++recording.audioFrames;
        }
    }
    recording.file = b.Build();
    return recording;
}

// The heap the playback of `recording` to its end adds at most, with paced sinks; every
// frame must arrive.
std::int64_t PeakHeapOfAPacedPlayback(const Recording& recording) {
    SessionSettings settings;
    settings.pacing = kPacing;
    // Audio that starts minutes in still gets a pin.
    settings.lateStreamSearchMs = 600'000;
    settings.lateStreamSearchBytes = 64 * 1024 * 1024;
    SplitterSession session;
    EXPECT_EQ(session.Connect(CMemoryAsyncReader::Create(recording.file), settings), S_OK);
    EXPECT_EQ(session.SinkCount(), 2u);
    const std::int64_t before = LiveHeapBytes();
    ResetHeapPeak();
    EXPECT_EQ(session.Run(), S_OK);
    // Generous: the slowest sanitizer build on a loaded machine, not the pace, sets it.
    EXPECT_TRUE(session.WaitForEndOfStreams(1, std::chrono::minutes(10)));
    const std::int64_t peak = PeakHeapBytes() - before;
    std::uint64_t samples[2] = {};
    const std::vector<SinkTally> tallies = session.Tallies();
    for (std::size_t i = 0; i < tallies.size() && i < 2; ++i) {
        samples[i] = tallies[i].samples;
    }
    EXPECT_EQ(samples[0], recording.videoFrames);
    EXPECT_EQ(samples[1], recording.audioFrames);
    session.Release();
    return peak;
}

class RealtimeMemoryTest : public ::testing::TestWithParam<AudioPlan> {};

TEST_P(RealtimeMemoryTest, PeakHeapIsSmallAndDoesNotGrowWithTheFile) {
    const AudioPlan& plan = GetParam();
    std::int64_t peaks[2] = {};
    const std::uint32_t minutes[2] = {2, 10};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(::testing::Message() << minutes[i] << " minutes");
        peaks[i] = PeakHeapOfAPacedPlayback(Record(plan.gap, minutes[i] * 60'000));
        EXPECT_LT(peaks[i], kHeapBound);
        RecordProperty(std::to_string(minutes[i]) + "MinutePeakHeapBytes",
                       std::to_string(peaks[i]));
    }
    EXPECT_LT(peaks[1], peaks[0] + kLengthAllowance);
}

INSTANTIATE_TEST_SUITE_P(Audio, RealtimeMemoryTest,
                         ::testing::Values(AudioPlan{"EndsEarly", AudioGap::kEndsEarly},
                                           AudioPlan{"StartsLate", AudioGap::kStartsLate},
                                           AudioPlan{"MissingForAMinute",
                                                     AudioGap::kMissingForAMinute},
                                           AudioPlan{"Sparse", AudioGap::kSparse}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace robustness
