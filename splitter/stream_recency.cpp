/*
 * Restarts the record for a new demux cycle and measures how far the file time has moved past a
 * stream's last packet.
 */
#include "splitter/stream_recency.h"

#include <algorithm>

void StreamRecency::Restart(std::size_t streams) {
    entries.clear();
    entries.reserve(streams);
    cycleStart = kNoTime;
    now = kNoTime;
}

REFERENCE_TIME StreamRecency::Silence(const void* stream) const {
    if (now == kNoTime) {
        return 0;
    }
    const auto found = std::find_if(entries.begin(), entries.end(), [stream](const Entry& entry) {
        return entry.stream == stream;
    });
    // With a cycle start of 100 and a present time of 250, a stream without a packet has been
    // silent for 150.
    const REFERENCE_TIME last = found != entries.end() ? found->last : cycleStart;
    return std::max<REFERENCE_TIME>(0, SaturatingSub(now, last));
}
