// FlvTimeRepair: keeps a file's tag times continuous across timestamp resets (a publisher that
// reconnects), 24-bit wraps (a writer that ignores the extended timestamp byte), concatenated
// files and, when asked, forward jumps. One offset holds for every stream from a repair on, so
// that audio and video stay in sync.
//
// It learns from the tags in file order, contiguously from the data start, and answers the
// offset of a tag by its file position: playback and the seeks that land anywhere in the file
// put a tag on the same repaired time line. Only decoding times (tag timestamps) of tags that
// carry media are compared, each stream with its own last time, so that interleaving and
// composition offsets never look like a jump.
#pragma once

#include "flv/flv_format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

struct TimeRepairSettings {
    // A backward jump beyond this is repaired.
    std::uint32_t backwardMs = kFlvBackwardJumpRepairMs;
    // A forward jump beyond this is repaired; 0 keeps every forward jump (a pause in a live
    // recording is one too).
    std::uint32_t forwardMs = 0;
};

enum class TimeRepairKind : std::uint8_t {
    kBackward, // a reset: the times continue after the latest time of any stream
    kWrap,     // a 24-bit wrap: 2^24 ms added
    kForward,  // a forward jump, closed up
    kNextFile, // a concatenated file: its times continue after the first's
};

// The streams the repair follows, in this order.
enum TimeRepairStream : std::size_t { kRepairAudio = 0, kRepairVideo = 1 };

struct TimeRepair {
    static constexpr std::int64_t kPending = std::numeric_limits<std::int64_t>::max();

    TimeRepairKind kind = TimeRepairKind::kBackward;
    std::int64_t position = 0; // the record of the tag that jumped
    std::uint32_t rawMs = 0;   // that tag's timestamp
    std::int64_t offsetMs = 0; // added to the timestamps from here on
    // Per stream, the first record on the new offset: a stream's tags just after the jump that
    // still continue its old times keep the old offset (kPending until one does not).
    std::array<std::int64_t, 2> crossing{kPending, kPending};
};

class FlvTimeRepair {
public:
    // Past this many repairs the last offset holds for the rest of the file and no further
    // jump is repaired: a file with a jump at every tag costs no more than this.
    static constexpr std::size_t kMaxRepairs = 1024;

    explicit FlvTimeRepair(TimeRepairSettings settings = {}) : settings(settings) {}

    // Forgets what was learnt; the next record learnt is the one at `dataStart`.
    void Restart(std::int64_t dataStart, TimeRepairSettings newSettings);

    // The record at `position`, ending at `next`, in file order. A record anywhere but at the
    // frontier is ignored (it was learnt, or lies past a gap). `Learn` is for audio and video
    // tags that carry media, with their timestamp; `Pass` for every other record.
    void Learn(TimeRepairStream stream, std::int64_t position, std::int64_t next,
               std::uint32_t rawMs);
    void Pass(std::int64_t position, std::int64_t next);
    // The header of a concatenated file at record `position`; its first record is at `next`.
    void NextFile(std::int64_t position, std::int64_t next);

    // The offset in ms of the stream's tag at record `position`. Inline for the common file
    // without a repair: the demux loop asks at every tag.
    std::int64_t OffsetAt(TimeRepairStream stream, std::int64_t position) const {
        return repairs.empty() ? 0 : SearchOffset(stream, position);
    }
    // Which repair is in effect for that tag (-1: none); a change marks a discontinuity.
    std::ptrdiff_t RepairAt(TimeRepairStream stream, std::int64_t position) const {
        return repairs.empty() ? -1 : SearchRepair(stream, position);
    }
    // The record of a concatenated header whose file's first record is `position`, or -1.
    std::int64_t HeaderBefore(std::int64_t position) const;

    // The file's own evidence says it holds no repair: the records a seek skips may be taken
    // as learnt without one (Resume). Holds until a repair is learnt or Restart.
    void PresumeContinuous() { presumed = true; }
    bool Presumed() const { return presumed && repairs.empty(); }
    // While presumed: the records before `position` (past the frontier) count as learnt
    // without a repair, and learning goes on at `position`; each stream's next tag starts its
    // times afresh, so that the skipped stretch is no jump.
    void Resume(std::int64_t position);
    // Whether records were skipped by Resume since Restart: the repairs learnt after them
    // count from the presumption, not from the data start.
    bool Resumed() const { return resumed; }

    const std::vector<TimeRepair>& Repairs() const { return repairs; }
    // The next record to learn.
    std::int64_t Frontier() const { return frontier; }
    bool Full() const { return repairs.size() >= kMaxRepairs; }
    const TimeRepairSettings& Settings() const { return settings; }

private:
    struct StreamState {
        bool seen = false;
        std::int64_t lastMs = 0; // repaired
    };
    struct FileBoundary {
        std::int64_t header = 0;
        std::int64_t firstRecord = 0;
    };

    // OffsetAt and RepairAt where there are repairs.
    std::int64_t SearchOffset(TimeRepairStream stream, std::int64_t position) const;
    std::ptrdiff_t SearchRepair(TimeRepairStream stream, std::int64_t position) const;
    std::int64_t CurrentOffset(TimeRepairStream stream, std::int64_t position, std::uint32_t rawMs);
    void Add(TimeRepairStream jumper, TimeRepair repair);
    // The offset that puts a tag of `rawMs` just after the latest time of any stream.
    std::int64_t ContinuingOffset(std::uint32_t rawMs) const;

    TimeRepairSettings settings;
    std::vector<TimeRepair> repairs;
    std::vector<FileBoundary> boundaries; // at most kMaxRepairs
    std::array<StreamState, 2> streams{};
    std::int64_t frontier = 0;
    bool nextFilePending = false;
    bool presumed = false;
    bool resumed = false;
};
