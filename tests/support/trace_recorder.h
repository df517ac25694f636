// A trace sink that keeps every line, installed for the life of the object.
#pragma once

#include "trace/trace.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace flvtest {

class TraceRecorder : public TraceSink {
public:
    TraceRecorder() : replaced(SetTraceSink(this)) {}
    ~TraceRecorder() override { SetTraceSink(replaced); }
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    void Write(const char* line) override {
        const std::lock_guard<std::mutex> hold(mutex);
        lines.emplace_back(line);
    }
    std::vector<std::string> Lines() const {
        const std::lock_guard<std::mutex> hold(mutex);
        return lines;
    }
    // Whether some line holds `text`.
    bool Saw(std::string_view text) const {
        const std::lock_guard<std::mutex> hold(mutex);
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }
    // All lines, for a failure message.
    std::string Text() const {
        std::string all;
        for (const std::string& line : Lines()) {
            all += line;
        }
        return all;
    }

private:
    TraceSink* const replaced;
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

} // namespace flvtest
