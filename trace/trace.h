// The diagnostic trace: one short line per odd input or fallback ("vtflv: ..."), saying what
// was found and what the filter did about it, to a sink that a host or a user turns on.
//
// Off by default. A trace site written as VT_TRACE(format, ...) costs one relaxed atomic
// load while no sink is installed; its arguments are not even evaluated. Lines may come from
// any thread; each reaches the sink whole, one at a time.
#pragma once

#include <atomic>

#if defined(__MINGW32__)
#define VT_TRACE_FORMAT(string, first) __attribute__((format(gnu_printf, string, first)))
#elif defined(__GNUC__)
#define VT_TRACE_FORMAT(string, first) __attribute__((format(printf, string, first)))
#else
#define VT_TRACE_FORMAT(string, first)
#endif

// Where trace lines go.
class TraceSink {
public:
    virtual ~TraceSink() = default;
    // One whole line, NUL-terminated, with its prefix and final newline. Called under the
    // trace lock, so never by two threads at once.
    virtual void Write(const char* line) = 0;
};

namespace trace_internal {
extern constinit std::atomic<bool> enabled;
} // namespace trace_internal

inline bool TraceEnabled() noexcept {
    return trace_internal::enabled.load(std::memory_order_relaxed);
}

// Installs `sink` (null: none, which turns the trace off) and returns the one it replaces.
// Once this returns, the replaced sink receives nothing more and may be destroyed. The
// caller keeps `sink` alive until it is replaced.
TraceSink* SetTraceSink(TraceSink* sink);

// Formats one line (printf rules, without the prefix and the newline) and writes it to the
// installed sink; nothing when none is. A line longer than the buffer is cut.
void TraceLine(const char* format, ...) VT_TRACE_FORMAT(1, 2);

// A time in 100-ns units as seconds, for "%.3f s".
constexpr double TraceSeconds(long long referenceTime) {
    return static_cast<double>(referenceTime) / 10'000'000.0;
}

// One trace line; nothing is evaluated or formatted while the trace is off.
#define VT_TRACE(...)                                                                              \
    do {                                                                                           \
        if (TraceEnabled()) {                                                                      \
            TraceLine(__VA_ARGS__);                                                                \
        }                                                                                          \
    } while (false)
