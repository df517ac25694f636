// StreamRecency: how long, in file time, each stream of a demux cycle has gone without a
// packet, so that the flow control can tell a stream that ended or has not begun from one
// that is merely consumed faster than the file supplies it.
//
// File time is the demuxer's: the start time of each timed packet as it is routed, before
// any re-basing on the segment. "Now" is the time of the last one routed. A stream without
// a packet yet in this cycle counts from the cycle's first timed packet.
//
// Worker thread only; no lock.
#pragma once

#include "platform/sdk/wintypes.h"
#include "splitter/reference_time.h"

#include <cstddef>
#include <vector>

class StreamRecency {
public:
    // A new cycle over at most `streams` streams. Throws std::bad_alloc.
    void Restart(std::size_t streams);
    // A timed packet of `stream` at `fileTime` is routed. A stream beyond the number given
    // to Restart is not recorded (it then counts from the cycle's first packet).
    // Inline: the routing records every timed packet.
    void Record(const void* stream, REFERENCE_TIME fileTime) {
        if (cycleStart == kNoTime) {
            cycleStart = fileTime;
        }
        now = fileTime;
        for (Entry& entry : entries) {
            if (entry.stream == stream) {
                entry.last = fileTime;
                return;
            }
        }
        if (entries.size() < entries.capacity()) {
            entries.push_back(Entry{stream, fileTime}); // within the reserve: cannot throw
        }
    }
    // The file time since `stream`'s last packet (or since the cycle's first packet); 0
    // before any timed packet and when the file's time went backwards.
    REFERENCE_TIME Silence(const void* stream) const;

private:
    struct Entry {
        const void* stream = nullptr;
        REFERENCE_TIME last = kNoTime;
    };

    std::vector<Entry> entries; // capacity reserved by Restart
    REFERENCE_TIME cycleStart = kNoTime;
    REFERENCE_TIME now = kNoTime;
};
