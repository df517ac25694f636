// The trace sinks a setting can name, and the reading of that setting.
//
// A setting is the user's own text (an environment variable, an INI value):
//   empty or "0"      the trace stays off
//   "1" or "stderr"   lines to the standard error stream
//   "debug"           lines to the debugger channel (OutputDebugStringA)
//   anything else     the path of a file the lines are appended to; created when missing
#pragma once

#include "trace/trace.h"

#include <cstdio>
#include <memory>

// The environment variable a module reads its trace setting from when it is loaded; a host
// that wants the trace sets it first.
inline constexpr char kTraceEnvironmentVariable[] = "VT_FLV_TRACE";

// Lines to a stdio stream, flushed one by one so that a crash loses none. It closes the
// stream only when it owns it.
class StreamTraceSink : public TraceSink {
public:
    StreamTraceSink(std::FILE* stream, bool owned) : stream(stream), owned(owned) {}
    ~StreamTraceSink() override;
    StreamTraceSink(const StreamTraceSink&) = delete;
    StreamTraceSink& operator=(const StreamTraceSink&) = delete;
    void Write(const char* line) override;

private:
    std::FILE* const stream;
    const bool owned;
};

class DebuggerTraceSink : public TraceSink {
public:
    void Write(const char* line) override;
};

// The sink the setting names; null when it turns the trace off or names a file that cannot
// be opened for appending.
std::unique_ptr<TraceSink> MakeTraceSink(const char* setting);
