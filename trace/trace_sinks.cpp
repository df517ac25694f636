#include "trace/trace_sinks.h"

#include "platform/win32/debug_output.h"

#include <cstring>

StreamTraceSink::~StreamTraceSink() {
    if (owned) {
        std::fclose(stream);
    }
}

void StreamTraceSink::Write(const char* line) {
    // One call per line: other writers of the same stream in this process do not land
    // inside it, and an appended file gets the line in one write.
    std::fwrite(line, 1, std::strlen(line), stream);
    std::fflush(stream);
}

void DebuggerTraceSink::Write(const char* line) {
    OutputDebugStringA(line);
}

std::unique_ptr<TraceSink> MakeTraceSink(const char* setting) {
    if (!setting || setting[0] == 0 || std::strcmp(setting, "0") == 0) {
        return nullptr;
    }
    if (std::strcmp(setting, "1") == 0 || std::strcmp(setting, "stderr") == 0) {
        return std::make_unique<StreamTraceSink>(stderr, false);
    }
    if (std::strcmp(setting, "debug") == 0) {
        return std::make_unique<DebuggerTraceSink>();
    }
    // The path goes to the C library as it is: no shell, no expansion; appending never
    // truncates what the file held.
    std::FILE* file = std::fopen(setting, "ab");
    if (!file) {
        return nullptr;
    }
    return std::make_unique<StreamTraceSink>(file, true);
}
