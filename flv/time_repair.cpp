/*
 * Turns jumping tag timestamps into one continuous time line by recording repairs, each an offset
 * plus, per stream, the record where it takes hold. Learn, Pass and NextFile need the records in
 * file order, since each moves the frontier on and ignores a record that lies elsewhere. Learn
 * compares a tag with the last repaired time of its own stream and calls Add when it finds a jump.
 * The searches at the end rely on each stream's crossings never decreasing along the repair list,
 * which Add maintains.
 */
#include "flv/time_repair.h"

#include "trace/trace.h"

#include <algorithm>
#include <cstdlib>

void FlvTimeRepair::Restart(std::int64_t dataStart, TimeRepairSettings newSettings) {
    settings = newSettings;
    repairs.clear();
    boundaries.clear();
    streams = {};
    frontier = dataStart;
    nextFilePending = false;
    presumed = false;
    resumed = false;
}

void FlvTimeRepair::Resume(std::int64_t position) {
    if (!Presumed() || position <= frontier) {
        return;
    }
    frontier = position;
    streams = {};
    nextFilePending = false;
    resumed = true;
}

// Records without a media time need this call too: one left out holds the frontier back, and the
// Learn calls for later records are then ignored.
void FlvTimeRepair::Pass(std::int64_t position, std::int64_t next) {
    if (position == frontier) {
        frontier = next;
    }
}

void FlvTimeRepair::NextFile(std::int64_t position, std::int64_t next) {
    if (position != frontier) {
        return;
    }
    frontier = next;
    nextFilePending = true;
    // Only the list is capped; the frontier and the pending flag are set regardless, so learning
    // goes on in the next file.
    if (boundaries.size() < kMaxRepairs) {
        boundaries.push_back({position, next});
    }
}

std::int64_t FlvTimeRepair::ContinuingOffset(std::uint32_t rawMs) const {
    std::int64_t latest = 0;
    for (const StreamState& state : streams) {
        latest = state.seen ? std::max(latest, state.lastMs) : latest;
    }
    // With last times of 5000 and 4980, a tag of raw time 0 gets offset 5001 and lands at 5001,
    // after both streams.
    return latest + 1 - std::int64_t{rawMs};
}

std::int64_t FlvTimeRepair::CurrentOffset(TimeRepairStream stream, std::int64_t position,
                                          std::uint32_t rawMs) {
    if (repairs.empty()) {
        return 0;
    }
    TimeRepair& latest = repairs.back();
    if (latest.crossing[stream] != TimeRepair::kPending) {
        return latest.offsetMs;
    }
    // A tag of the other stream written after the jump may still continue that stream's old
    // times: it keeps the old offset while that fits its last time better than the new one.
    const std::int64_t old = repairs.size() > 1 ? repairs[repairs.size() - 2].offsetMs : 0;
    const StreamState& state = streams[stream];
    const std::int64_t raw = rawMs;
    // With last time 4980, old offset 0 and new offset 5001, raw 5003 is 23 ms off on the old and
    // 5024 on the new, so it stays. Raw 10 is 4970 off against 31, so the stream crosses here for
    // good.
    if (state.seen &&
        std::llabs(raw + old - state.lastMs) < std::llabs(raw + latest.offsetMs - state.lastMs)) {
        return old;
    }
    latest.crossing[stream] = position;
    return latest.offsetMs;
}

void FlvTimeRepair::Add(TimeRepairStream jumper, TimeRepair repair) {
    if (!repairs.empty()) {
        // A stream still pending on the previous repair is made to cross it here at the latest,
        // which keeps the crossings sorted for SearchRepair. Those already set lie earlier and
        // stay.
        for (std::int64_t& crossing : repairs.back().crossing) {
            crossing = std::min(crossing, repair.position);
        }
    }
    for (std::size_t s = 0; s < streams.size(); ++s) {
        // Neither case has old times to continue: a new file ends them for both streams, and an
        // unseen stream never had any.
        const bool crossesNow = repair.kind == TimeRepairKind::kNextFile || !streams[s].seen;
        repair.crossing[s] = crossesNow ? repair.position : TimeRepair::kPending;
    }
    repair.crossing[jumper] = repair.position;
    repairs.push_back(repair);
    if (Full()) {
        VT_TRACE("time line: %zu repairs by byte %lld; later jumps are not repaired, the last "
                 "offset (%lld ms) holds",
                 repairs.size(), static_cast<long long>(repair.position),
                 static_cast<long long>(repair.offsetMs));
    }
}

void FlvTimeRepair::Learn(TimeRepairStream stream, std::int64_t position, std::int64_t next,
                          std::uint32_t rawMs) {
    if (position != frontier) {
        return;
    }
    frontier = next;
    std::int64_t offset = CurrentOffset(stream, position, rawMs);
    StreamState& state = streams[stream];
    const bool anySeen = streams[0].seen || streams[1].seen;
    const std::int64_t jump = std::int64_t{rawMs} + offset - state.lastMs;
    TimeRepair repair;
    repair.position = position;
    repair.rawMs = rawMs;
    if (nextFilePending) {
        nextFilePending = false;
        repair.kind = TimeRepairKind::kNextFile;
    } else if (!state.seen) {
        // -1 marks that there is no repair; a stream's first tag has no last time to be compared
        // with.
        repair.position = -1;
    } else if (jump < -std::int64_t{settings.backwardMs}) {
        // With last time 16777200 and raw 10 the jump is -16777190; adding 2^24 leaves 26, which
        // is a wrap if backwardMs is at least 26.
        const bool wrap =
            std::llabs(jump + kFlvTimestampWrapMs) <= std::int64_t{settings.backwardMs};
        repair.kind = wrap ? TimeRepairKind::kWrap : TimeRepairKind::kBackward;
    } else if (settings.forwardMs > 0 && jump > std::int64_t{settings.forwardMs}) {
        repair.kind = TimeRepairKind::kForward;
    } else {
        repair.position = -1;
    }
    if (repair.position >= 0 && anySeen && !Full()) {
        // A wrap keeps the true spacing between the tags. The other kinds leave the real gap
        // unknown, so the tag goes 1 ms after the latest time.
        repair.offsetMs = repair.kind == TimeRepairKind::kWrap ? offset + kFlvTimestampWrapMs
                                                               : ContinuingOffset(rawMs);
        VT_TRACE("time line: the %s tag at byte %lld jumps from %lld ms to %u ms; %s, offset "
                 "%lld ms from here",
                 stream == kRepairAudio ? "audio" : "video", static_cast<long long>(position),
                 static_cast<long long>(state.lastMs), unsigned{rawMs},
                 repair.kind == TimeRepairKind::kWrap       ? "a 24-bit wrap"
                 : repair.kind == TimeRepairKind::kNextFile ? "a concatenated file"
                 : repair.kind == TimeRepairKind::kForward  ? "a forward jump"
                                                            : "a reset",
                 static_cast<long long>(repair.offsetMs));
        offset = repair.offsetMs;
        Add(stream, repair);
    }
    state.seen = true;
    state.lastMs = std::int64_t{rawMs} + offset;
}

std::ptrdiff_t FlvTimeRepair::SearchRepair(TimeRepairStream stream, std::int64_t position) const {
    // Finds the first repair the stream crosses after `position`, then steps back one. With
    // crossings 100 and 500, position 300 gives 0, 500 gives 1 and 50 gives -1.
    const auto after = std::upper_bound(
        repairs.begin(), repairs.end(), position,
        [stream](std::int64_t p, const TimeRepair& r) { return p < r.crossing[stream]; });
    return (after - repairs.begin()) - 1;
}

std::int64_t FlvTimeRepair::SearchOffset(TimeRepairStream stream, std::int64_t position) const {
    const std::ptrdiff_t i = SearchRepair(stream, position);
    return i < 0 ? 0 : repairs[static_cast<std::size_t>(i)].offsetMs;
}

std::int64_t FlvTimeRepair::HeaderBefore(std::int64_t position) const {
    const auto at =
        std::find_if(boundaries.begin(), boundaries.end(),
                     [position](const FileBoundary& b) { return b.firstRecord == position; });
    return at == boundaries.end() ? -1 : at->header;
}
