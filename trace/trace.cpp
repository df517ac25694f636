#include "trace/trace.h"

#include "platform/win32/mutex.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kPrefix[] = "vtflv: ";
constexpr std::size_t kLineChars = 512;

// Made by its first use, so that it is there whatever the order in which the files' static
// objects are made (the module installs its sink during its own static initialisation), and
// outlives the module's unload steps, which come after that first use.
Mutex& SinkLock() {
    static Mutex lock;
    return lock;
}
constinit TraceSink* installed GUARDED_BY(SinkLock()) = nullptr;

} // namespace

constinit std::atomic<bool> trace_internal::enabled{false};

TraceSink* SetTraceSink(TraceSink* sink) {
    const MutexLock hold(SinkLock());
    TraceSink* previous = installed;
    installed = sink;
    trace_internal::enabled.store(sink != nullptr, std::memory_order_relaxed);
    return previous;
}

void TraceLine(const char* format, ...) {
    char line[kLineChars];
    constexpr std::size_t prefixLength = sizeof kPrefix - 1;
    std::memcpy(line, kPrefix, prefixLength);
    // Room for the newline and the terminator after the text.
    constexpr std::size_t textRoom = kLineChars - prefixLength - 1;
    std::va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(line + prefixLength, textRoom, format, args);
    va_end(args);
    if (written < 0) {
        return;
    }
    const std::size_t length =
        prefixLength + std::min(static_cast<std::size_t>(written), textRoom - 1);
    line[length] = '\n';
    line[length + 1] = 0;
    const MutexLock hold(SinkLock());
    if (installed) {
        installed->Write(line);
    }
}
