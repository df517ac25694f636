// What the sinks of a check saw, per output stream.
#include "tests/windows/stream_counts.h"

SinkFactory StreamCounts::Factory() {
    return [this](std::size_t index, const OutputStream& stream) -> SinkCallback {
        {
            std::lock_guard<std::mutex> guard(mutex);
            // The list grows to the highest index asked for, so streams may be announced in any
            // order: index 2 first makes three entries, two of them without a pin yet.
            if (streams.size() <= index) {
                streams.resize(index + 1);
            }
            streams[index].pin = stream.name;
        }
        // The callback keeps a pointer to this object, which must outlive the sinks. It holds the
        // index, not a reference, since a later resize may move the entries.
        return [this, index](const SinkEvent& event) { Observe(index, event); };
    };
}

void StreamCounts::Observe(std::size_t index, const SinkEvent& event) {
    if (event.kind != SinkEventKind::kSample) {
        return;
    }
    std::lock_guard<std::mutex> guard(mutex);
    StreamCount& count = streams[index];
    if (!count.firstSeen) {
        count.firstSeen = true;
        count.firstStart = event.start;
        count.firstSync = event.syncPoint;
    }
    ++count.samples;
}

void StreamCounts::Reset() {
    std::lock_guard<std::mutex> guard(mutex);
    for (StreamCount& count : streams) {
        // The entries and their pins stay, because callbacks already handed out go on using their
        // index.
        count = StreamCount{count.pin};
    }
}

std::vector<StreamCount> StreamCounts::Snapshot() const {
    std::lock_guard<std::mutex> guard(mutex);
    return streams;
}

std::string StreamCounts::Summary() const {
    std::string text;
    for (const StreamCount& count : Snapshot()) {
        if (!text.empty()) {
            text += ", ";
        }
        text += count.pin + " " + std::to_string(count.samples) + " samples";
    }
    return text;
}
