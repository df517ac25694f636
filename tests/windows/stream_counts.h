// What the sinks of a check saw, per output stream: written on the splitter's delivery
// threads through the callbacks, read by the check's thread after playback stopped.
#pragma once

#include "platform/sink/sink_event.h"
#include "tools/host/splitter_graph.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct StreamCount {
    std::string pin;
    std::uint64_t samples = 0;
    bool firstSeen = false;
    REFERENCE_TIME firstStart = 0;
    bool firstSync = false;
};

class StreamCounts {
public:
    // The sink factory for SplitterGraph::ConnectNullSinks: one counter per stream.
    SinkFactory Factory();
    // Counting starts again from nothing (between two playbacks of one graph).
    void Reset();
    std::vector<StreamCount> Snapshot() const;
    // "Video 50 samples, Audio 88 samples".
    std::string Summary() const;

private:
    void Observe(std::size_t index, const SinkEvent& event);

    mutable std::mutex mutex;
    std::vector<StreamCount> streams; // guarded by mutex
};
