// The trace facility: nothing while off, whole prefixed lines while on, from many threads at
// once, and the sinks a setting names.
#include "tests/support/trace_recorder.h"
#include "trace/trace.h"
#include "trace/trace_sinks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using flvtest::TraceRecorder;

// Tracing goes through one shared sink: with none set, VT_TRACE does not even evaluate its
// arguments, which Counted makes visible; with one set, it passes on a finished line.
// TraceRecorder installs a sink for its own lifetime and keeps the lines, while the sink tests
// make theirs from a setting string. A test must leave no sink behind, as the first one requires
// tracing to be off.
int Counted(int& evaluations) {
    return ++evaluations;
}

TEST(Trace, OffEvaluatesAndWritesNothing) {
    ASSERT_FALSE(TraceEnabled());
    int evaluations = 0;
    VT_TRACE("value %d", Counted(evaluations));
    EXPECT_EQ(evaluations, 0);
    {
        TraceRecorder recorder;
        EXPECT_TRUE(TraceEnabled());
    }
    // Removing the sink turns the trace off again.
    EXPECT_FALSE(TraceEnabled());
    VT_TRACE("value %d", Counted(evaluations));
    EXPECT_EQ(evaluations, 0);
}

TEST(Trace, OnWritesOnePrefixedLine) {
    TraceRecorder recorder;
    // TraceSeconds takes 100 ns units: 125000000 / 10000000 = 12.5.
    VT_TRACE("seek %.3f s: starting at the data (byte %u)", TraceSeconds(125'000'000), 13u);
    ASSERT_EQ(recorder.Lines().size(), 1u);
    EXPECT_EQ(recorder.Lines()[0], "vtflv: seek 12.500 s: starting at the data (byte 13)\n");
}

TEST(Trace, ALongLineIsCutAndStillEndsTheLine) {
    TraceRecorder recorder;
    const std::string text(5000, 'x');
    VT_TRACE("%s", text.c_str());
    ASSERT_EQ(recorder.Lines().size(), 1u);
    const std::string line = recorder.Lines()[0];
    EXPECT_LT(line.size(), 1000u);
    EXPECT_TRUE(line.starts_with("vtflv: xxx"));
    // The text is cut, not the newline, so the next line cannot run on from this one.
    EXPECT_TRUE(line.ends_with("x\n"));
}

TEST(Trace, LinesFromManyThreadsArriveWhole) {
    TraceRecorder recorder;
    constexpr int kThreads = 4;
    constexpr int kLinesEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([t] {
            for (int i = 0; i < kLinesEach; ++i) {
                VT_TRACE("thread %d line %d", t, i);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const auto lines = recorder.Lines();
    ASSERT_EQ(lines.size(), std::size_t{kThreads * kLinesEach});
    // next[t] is the line number due from thread t. Lines of different threads may interleave, but
    // a lost, repeated or torn one breaks the count or the parse.
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : lines) {
        int t = -1;
        int i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "vtflv: thread %d line %d\n", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(i, next[t]++) << line; // each thread's lines in its own order
    }
}

TEST(TraceSinks, SettingsThatTurnTheTraceOff) {
    // The cast gives the list one element type; a bare nullptr beside string literals would not
    // deduce.
    for (const char* setting : {static_cast<const char*>(nullptr), "", "0"}) {
        SCOPED_TRACE(setting ? setting : "(none)");
        EXPECT_EQ(MakeTraceSink(setting), nullptr);
    }
    EXPECT_NE(MakeTraceSink("1"), nullptr);
    EXPECT_NE(MakeTraceSink("stderr"), nullptr);
    EXPECT_NE(MakeTraceSink("debug"), nullptr);
}

TEST(TraceSinks, AFileIsAppendedToAndNeverTruncated) {
    std::string directory =
        (std::filesystem::temp_directory_path() / "vtflv-trace-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so directory must be a modifiable
    // string.
    ASSERT_NE(::mkdtemp(directory.data()), nullptr);
    const std::filesystem::path path = std::filesystem::path(directory) / "trace.log";
    {
        std::ofstream existing(path);
        existing << "earlier\n";
    }
    for (const char* text : {"first", "second"}) {
        std::unique_ptr<TraceSink> sink = MakeTraceSink(path.string().c_str());
        ASSERT_NE(sink, nullptr);
        TraceSink* replaced = SetTraceSink(sink.get());
        VT_TRACE("%s", text);
        // The sink must be taken out before its unique_ptr frees it at the end of the round, or
        // tracing would keep a dangling pointer.
        SetTraceSink(replaced);
    }
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "earlier\nvtflv: first\nvtflv: second\n");
    std::filesystem::remove_all(directory);
}

TEST(TraceSinks, AFileThatCannotBeOpenedGivesNoSink) {
    // The parent directory is absent, so opening the file fails; the sink is not expected to
    // create it.
    const std::filesystem::path missing =
        std::filesystem::temp_directory_path() / "vtflv_no_such_directory" / "trace.log";
    EXPECT_EQ(MakeTraceSink(missing.string().c_str()), nullptr);
}

} // namespace
