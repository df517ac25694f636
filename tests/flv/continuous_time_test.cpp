// Continuous time through the graph: resets, 24-bit wraps, forward jumps and concatenated
// files play on one repaired time line, and the seeks and the duration agree with it.
#include "platform/sdk/reference_time_units.h"
#include "tests/flv/flv_files.h"
#include "tests/flv/flv_graph.h"
#include "tests/support/trace_recorder.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using flvtest::Bytes;

constexpr REFERENCE_TIME kMs = kReferenceTimePerMs;

// A recording in parts, each with its first timestamp: video every 40 ms (a keyframe every
// 10 frames), AAC every 23 ms interleaved, the sequence headers at the start. Frame numbers
// run on over the parts, so that every payload names its place in the recording.
struct Part {
    std::uint32_t startMs;
    int frames;
};

void AddHeaders(flvtest::FlvBuilder& b, std::uint32_t ms) {
    b.NalVideo(ms, kFlvFrameKey, kFlvCodecAvc, kFlvAvcSequenceHeader, 0,
               flvtest::AvcDecoderConfig({flvfiles::kSps}, {flvfiles::kPps}));
    Bytes header = {kFlvAacSequenceHeader};
    header.insert(header.end(), flvfiles::kAacConfig.begin(), flvfiles::kAacConfig.end());
    b.Audio(ms, kFlvSoundAac, 3, 1, 1, header);
}

// A keyframe's tag header position and raw time, as an index names it.
struct IndexEntry {
    double position;
    double seconds;
};

void AddPart(flvtest::FlvBuilder& b, const Part& part, int& frame, std::int32_t compositionMs,
             std::vector<IndexEntry>* keys = nullptr) {
    std::uint32_t audioMs = part.startMs;
    for (int i = 0; i < part.frames; ++i, ++frame) {
        const std::uint32_t t = part.startMs + 40 * static_cast<std::uint32_t>(i);
        const bool key = i % 10 == 0;
        const std::size_t record =
            b.NalVideo(t, key ? kFlvFrameKey : kFlvFrameInter, kFlvCodecAvc, kFlvAvcNalu,
                       key ? 0 : compositionMs, flvfiles::AvcFrame(frame, key));
        if (key && keys) {
            keys->push_back({static_cast<double>(record + kFlvPreviousTagSizeBytes), t / 1000.0});
        }
        for (; audioMs <= t + 40; audioMs += 23) {
            b.Audio(audioMs, kFlvSoundAac, 3, 1, 1, flvfiles::kAacFrame);
        }
    }
}

Bytes Recording(const std::vector<Part>& parts, std::int32_t compositionMs = 0) {
    flvtest::FlvBuilder b;
    AddHeaders(b, parts.front().startMs);
    int frame = 0;
    for (const Part& part : parts) {
        AddPart(b, part, frame, compositionMs);
    }
    return b.Build();
}

namespace amf = flvtest::amf;

// The recording behind an onMetaData as an injector that reads the raw tag times writes it:
// the duration of the longest part and a keyframe index of every keyframe at its raw time.
Bytes IndexedRecording(const std::vector<Part>& parts) {
    const auto build = [&parts](const std::vector<IndexEntry>& index,
                                std::vector<IndexEntry>* keys) {
        std::vector<double> positions, times;
        for (const IndexEntry& e : index) {
            positions.push_back(e.position);
            times.push_back(e.seconds);
        }
        int longest = 0;
        for (const Part& part : parts) {
            longest = std::max(longest, part.frames);
        }
        flvtest::FlvBuilder b;
        b.Script("onMetaData",
                 {{"duration", amf::Number(longest * 0.04)},
                  {"keyframes", amf::Object({{"times", amf::NumberArray(times)},
                                             {"filepositions", amf::NumberArray(positions)}})}});
        AddHeaders(b, parts.front().startMs);
        int frame = 0;
        for (const Part& part : parts) {
            AddPart(b, part, frame, 0, keys);
        }
        return b.Build();
    };
    // The index's size does not depend on its numbers: a first build with as many entries
    // places every keyframe where the second puts it.
    std::vector<IndexEntry> keys;
    build({}, &keys);
    std::vector<IndexEntry> placed;
    build(std::vector<IndexEntry>(keys.size()), &placed);
    return build(placed, nullptr);
}

// Files of one part each, one after the other as `cat` joins them; frames numbered on. With
// `metadata`, each begins with an onMetaData of its own duration (and size), as FFmpeg
// writes it.
Bytes Concatenated(const std::vector<Part>& files, bool metadata = false,
                   bool withFileSize = false) {
    Bytes joined;
    int frame = 0;
    for (const Part& part : files) {
        flvtest::FlvBuilder b;
        if (metadata) {
            // The size of the file is known once it is built; the number's size is fixed.
            flvtest::FlvBuilder probe;
            probe.Script("onMetaData", {{"duration", amf::Number(part.frames * 0.04)},
                                        {"filesize", amf::Number(0)}});
            AddHeaders(probe, part.startMs);
            int probeFrame = frame;
            AddPart(probe, part, probeFrame, 0);
            const double size = withFileSize ? static_cast<double>(probe.Build().size()) : 0;
            b.Script("onMetaData", {{"duration", amf::Number(part.frames * 0.04)},
                                    {"filesize", amf::Number(size)}});
        }
        AddHeaders(b, part.startMs);
        AddPart(b, part, frame, 0);
        const Bytes one = b.Build();
        joined.insert(joined.end(), one.begin(), one.end());
    }
    return joined;
}

// A recording with an onMetaData as an injector that reads the raw tag times writes it
// over the finished file: the duration of the longest part and the file's exact size.
Bytes InjectedRecording(const std::vector<Part>& parts) {
    int longest = 0;
    for (const Part& part : parts) {
        longest = std::max(longest, part.frames);
    }
    const auto build = [&](double size) {
        flvtest::FlvBuilder b;
        b.Script("onMetaData",
                 {{"duration", amf::Number(longest * 0.04)}, {"filesize", amf::Number(size)}});
        AddHeaders(b, parts.front().startMs);
        int frame = 0;
        for (const Part& part : parts) {
            AddPart(b, part, frame, 0);
        }
        return b.Build();
    };
    // The number's size is fixed: a first build gives the size.
    return build(static_cast<double>(build(0).size()));
}

constexpr std::uint32_t kWrapMs = 1u << 24;

// Video times rise by 40 ms, frame after frame, and audio ends within a frame of video.
void ExpectContinuous(const ReceivedStream& video, const ReceivedStream& audio, int frames) {
    ASSERT_EQ(video.samples.size(), static_cast<std::size_t>(frames));
    const REFERENCE_TIME first = video.samples.front().start;
    for (std::size_t i = 1; i < video.samples.size(); ++i) {
        const REFERENCE_TIME step = video.samples[i].start - video.samples[i - 1].start;
        ASSERT_GE(step, 1 * kMs) << "frame " << i;
        ASSERT_LE(step, 40 * kMs) << "frame " << i;
    }
    EXPECT_LE(video.samples.back().start - first, REFERENCE_TIME{40} * (frames - 1) * kMs);
    ASSERT_FALSE(audio.samples.empty());
    EXPECT_LE(std::llabs(audio.samples.back().start - video.samples.back().start), 80 * kMs);
}

int Discontinuities(const ReceivedStream& stream) {
    int count = 0;
    for (const ReceivedSample& s : stream.samples) {
        count += s.discontinuity ? 1 : 0;
    }
    return count;
}

TEST(ContinuousTimeTest, ResetsWrapsAndConcatenatedFilesPlayOnOneTimeLine) {
    struct Case {
        const char* name;
        Bytes file;
        int frames;
        int repairs;
    };
    const Case cases[] = {
        {"publisher reconnect", Recording({{0, 100}, {0, 100}}), 200, 1},
        {"reset to 0 late in a copied-timestamp recording", Recording({{60'000, 100}, {0, 50}}),
         150, 1},
        {"two resets", Recording({{0, 60}, {0, 60}, {100, 60}}), 180, 2},
        {"24-bit wrap", Recording({{kWrapMs - 2000, 50}, {0, 50}}), 100, 1},
        {"cat of two files", Concatenated({{0, 100}, {0, 50}}), 150, 1},
        {"cat of three files", Concatenated({{0, 30}, {0, 30}, {0, 30}}), 90, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlvGraph g(c.file);
        ASSERT_EQ(g.Connect(), S_OK);
        ASSERT_TRUE(g.PlayToEnd());
        const ReceivedStream video = g.Stream("Video");
        const ReceivedStream audio = g.Stream("Audio");
        ExpectContinuous(video, audio, c.frames);
        EXPECT_EQ(video.samples.front().start, 0);
        // The segment's first sample, and the first after each repair.
        EXPECT_EQ(Discontinuities(video), 1 + c.repairs);
        EXPECT_EQ(Discontinuities(audio), 1 + c.repairs);
        // The duration is the repaired span (to the last audio frame, after the last video).
        EXPECT_EQ(g.Splitter().Duration(),
                  std::max(video.samples.back().start, audio.samples.back().start));
    }
}

TEST(ContinuousTimeTest, AWrapKeepsTheExactSpacing) {
    FlvGraph g(Recording({{kWrapMs - 2000, 50}, {0, 50}}));
    ASSERT_EQ(g.Connect(), S_OK);
    ASSERT_TRUE(g.PlayToEnd());
    const auto video = g.Stream("Video").samples;
    ASSERT_EQ(video.size(), 100u);
    EXPECT_EQ(video[50].start, 2000 * kMs);
    EXPECT_EQ(video[99].start, (2000 + 49 * 40) * kMs);
}

TEST(ContinuousTimeTest, AForwardJumpIsRepairedOnlyWhenAsked) {
    const Bytes file = Recording({{0, 50}, {3'600'000, 50}});
    for (const LONG repairMs : {0, 5000}) {
        SCOPED_TRACE(repairMs);
        FlvGraph::Options options;
        options.forwardJumpRepairMs = repairMs;
        FlvGraph g(file, options);
        ASSERT_EQ(g.Connect(), S_OK);
        ASSERT_TRUE(g.PlayToEnd());
        const auto video = g.Stream("Video").samples;
        ASSERT_EQ(video.size(), 100u);
        const REFERENCE_TIME afterJump = video[50].start - video[49].start;
        if (repairMs == 0) {
            EXPECT_EQ(afterJump, (3'600'000 - 49 * 40) * kMs);
            EXPECT_FALSE(video[50].discontinuity);
        } else {
            EXPECT_LE(afterJump, 40 * kMs);
            EXPECT_TRUE(video[50].discontinuity);
        }
    }
}

TEST(ContinuousTimeTest, CompositionOffsetsNearAJumpDoNotTriggerIt) {
    // B-frame reordering puts presentation times 2.5 s ahead and 80 ms behind the decoding
    // times; only decoding times are compared, so nothing is repaired.
    for (const std::int32_t compositionMs : {2500, -80}) {
        SCOPED_TRACE(compositionMs);
        FlvGraph g(Recording({{0, 100}}, compositionMs));
        ASSERT_EQ(g.Connect(), S_OK);
        ASSERT_TRUE(g.PlayToEnd());
        const auto video = g.Stream("Video");
        EXPECT_EQ(Discontinuities(video), 1);
        EXPECT_LT(g.Splitter().Duration(), 4100 * kMs);
        EXPECT_EQ(video.samples[5].start, (200 + compositionMs) * kMs);
    }
}

// Where linear playback puts each video payload.
std::map<Bytes, REFERENCE_TIME> LinearTimes(const Bytes& file) {
    FlvGraph g(file);
    EXPECT_EQ(g.Connect(), S_OK);
    EXPECT_TRUE(g.PlayToEnd());
    std::map<Bytes, REFERENCE_TIME> times;
    for (const ReceivedSample& s : g.Stream("Video").samples) {
        times[s.data] = s.start;
    }
    return times;
}

// The landing of a seek to `target` is the keyframe at or before it, and each sample's time
// is its linear time, counted from the target. Returns the landing's linear time.
REFERENCE_TIME ExpectLandingAsLinear(const std::vector<ReceivedSample>& video,
                                     const std::map<Bytes, REFERENCE_TIME>& linear,
                                     REFERENCE_TIME target) {
    if (video.empty()) {
        ADD_FAILURE() << "no video after the seek";
        return 0;
    }
    EXPECT_TRUE(video.front().syncPoint);
    const REFERENCE_TIME landing = linear.at(video.front().data);
    EXPECT_LE(landing, target);
    EXPECT_GT(landing, target - 400 * kMs);
    for (const ReceivedSample& s : video) {
        EXPECT_EQ(s.start + target, linear.at(s.data));
    }
    return landing;
}

TEST(ContinuousTimeTest, ASeekPastARepairLandsWhereLinearPlaybackPutsIt) {
    struct Case {
        const char* name;
        Bytes file;
    };
    const Bytes reset = Recording({{0, 100}, {0, 100}});
    const Bytes cat = Concatenated({{0, 100}, {0, 100}});
    const Case cases[] = {
        {"reset, backward scan", reset},
        {"reset, forward windows", flvfiles::WithUnreliableSizes(reset)},
        {"cat, backward scan", cat},
        {"cat, forward windows", flvfiles::WithUnreliableSizes(cat)},
    };
    constexpr REFERENCE_TIME kTarget = 6'000 * kMs; // 2 s into the second part
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::map<Bytes, REFERENCE_TIME> linear = LinearTimes(c.file);
        FlvGraph g(c.file);
        g.PlayFrom(kTarget);
        const auto video = g.Stream("Video").samples;
        const REFERENCE_TIME landing = ExpectLandingAsLinear(video, linear, kTarget);
        EXPECT_EQ(video.size(), static_cast<std::size_t>(std::count_if(
                                    linear.begin(), linear.end(),
                                    [&](const auto& entry) { return entry.second >= landing; })));
    }
}

TEST(ContinuousTimeTest, ASeekThroughTheIndexPastAResetIsServedByTheScansWhereLinearPlaybackIs) {
    // The index's times are raw: past the reset they repeat the first part's, and play 4 s
    // later. The index is cut at the first repair, learnt through the entry a seek would
    // take, and the scans serve the targets on both sides of the reset.
    const Bytes file = IndexedRecording({{0, 100}, {0, 100}});
    const std::map<Bytes, REFERENCE_TIME> linear = LinearTimes(file);
    for (const REFERENCE_TIME target : {500 * kMs, 2'000 * kMs, 6'000 * kMs, 7'500 * kMs}) {
        SCOPED_TRACE(target);
        FlvGraph g(file);
        ASSERT_EQ(g.Connect(), S_OK);
        ASSERT_NE(g.Splitter().KeyframeIndex(), nullptr);
        // One entry per time: the later position wins, a keyframe of the second part.
        ASSERT_EQ(g.Splitter().KeyframeIndex()->entryCount, 10);
        g.PlayFrom(target);
        ExpectLandingAsLinear(g.Stream("Video").samples, linear, target);
        // Every entry names a tag past the reset: the repair learnt has cut them all.
        EXPECT_EQ(g.Splitter().KeyframeIndex()->entryCount, 0);
    }
}

constexpr const char* kWalkLine = "time line: read the records from byte";

TEST(ContinuousTimeTest, ASeekInAFileItsMetadataShowsContinuousReadsNoRecordsBeforeTheTarget) {
    // 20 s of one file: discovery's tags reach a fraction of a second, so a seek to 12 s
    // reads the records up to it unless the file is taken as continuous.
    struct Case {
        const char* name;
        Bytes file;
        LONG forwardJumpRepairMs;
        bool walks;
    };
    const Case cases[] = {
        {"metadata duration, file size and last tag agree", Concatenated({{0, 500}}, true, true), 0,
         false},
        {"no file size stated", Concatenated({{0, 500}}, true), 0, true},
        {"forward jumps repaired", Concatenated({{0, 500}}, true, true), 5000, true},
    };
    constexpr REFERENCE_TIME kTarget = 12'000 * kMs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::map<Bytes, REFERENCE_TIME> linear = LinearTimes(c.file);
        FlvGraph::Options options;
        options.forwardJumpRepairMs = c.forwardJumpRepairMs;
        FlvGraph g(c.file, options);
        flvtest::TraceRecorder trace;
        g.PlayFrom(kTarget);
        EXPECT_EQ(trace.Saw(kWalkLine), c.walks) << trace.Text();
        ExpectLandingAsLinear(g.Stream("Video").samples, linear, kTarget);
    }
}

TEST(ContinuousTimeTest, AResetPlayedInAFileTakenAsContinuousSendsLaterSeeksBackToExact) {
    // The metadata's duration and size agree with the last tag, as an injector writes them
    // from the raw times: the file is taken as continuous. Playing from 2 s crosses the
    // reset at 10 s, repairs it as linear playback does, and the next seek learns the time
    // line from the data start.
    const Bytes file = InjectedRecording({{0, 250}, {0, 250}});
    const std::map<Bytes, REFERENCE_TIME> linear = LinearTimes(file);
    FlvGraph g(file);
    flvtest::TraceRecorder trace;
    g.PlayFrom(2'000 * kMs);
    ASSERT_TRUE(trace.Saw("taken as continuous")) << trace.Text();
    EXPECT_FALSE(trace.Saw(kWalkLine)) << trace.Text();
    const auto played = g.Stream("Video").samples;
    ExpectLandingAsLinear(played, linear, 2'000 * kMs);
    EXPECT_EQ(Discontinuities(g.Stream("Video")), 2);

    constexpr REFERENCE_TIME kPastReset = 14'000 * kMs;
    g.ClearSamples();
    ASSERT_EQ(g.Seek(kPastReset), S_OK);
    ASSERT_TRUE(g.PlayToEnd());
    EXPECT_TRUE(trace.Saw(kWalkLine)) << trace.Text();
    ExpectLandingAsLinear(g.Stream("Video").samples, linear, kPastReset);
}

TEST(ContinuousTimeTest, AMetadataDurationTheFileEndContradictsBecomesTheRepairedSpan) {
    // Files joined with cat whose first is longer than discovery's tags: the first file's
    // metadata duration holds unless the file's end says otherwise, by its last tag's time
    // or by bytes past the size the metadata states.
    struct Case {
        const char* name;
        Bytes file;
        REFERENCE_TIME duration;
    };
    constexpr REFERENCE_TIME kFirst = 100 * 40 * kMs;
    const Case cases[] = {
        {"last tag earlier than the duration", Concatenated({{0, 100}, {0, 25}}, true), 0},
        {"last tag later than the duration", Concatenated({{0, 100}, {0, 200}}, true), 0},
        {"equal parts, the file size stated", Concatenated({{0, 100}, {0, 100}}, true, true), 0},
        {"equal parts, no file size: the metadata's", Concatenated({{0, 100}, {0, 100}}, true),
         kFirst},
        {"one file agreeing with its metadata", Concatenated({{0, 100}}, true, true), kFirst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlvGraph g(c.file);
        ASSERT_EQ(g.Connect(), S_OK);
        const REFERENCE_TIME duration = g.Splitter().Duration();
        ASSERT_TRUE(g.PlayToEnd());
        const ReceivedStream video = g.Stream("Video");
        const ReceivedStream audio = g.Stream("Audio");
        const REFERENCE_TIME played =
            std::max(video.samples.back().start, audio.samples.back().start);
        EXPECT_EQ(duration, c.duration == 0 ? played : c.duration);
    }
}

} // namespace
