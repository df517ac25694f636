// CReadAhead: which of a file's bytes to ask the system for ahead of a reading whose pages
// are otherwise brought in one at a time, as they are touched (a window mapped without the
// kernel's read-around, and reads outside any window).
//
// A read that goes on from the one before starts a ramp: the bytes after it are asked for in
// spans that start small and double as the reading goes on, up to a limit. An open or a seek
// that reads a few hundred kilobytes then brings in little more than that, where the
// kernel's read-around would bring in megabytes on either side of each first touch, and a
// reading that streams soon asks for whole spans of the limit.
//
// Reads elsewhere (probes of a search or a scan) ask for nothing and leave the ramp as it
// is. But many of them in a short stretch of the file (a resynchronising scan probing ahead
// of each candidate position) ask for the whole stretch they cover: one large read costs far
// less than a page read for every probe.
//
// Pure bookkeeping: the caller asks for the ranges. Not thread-safe.
#pragma once

#include "platform/sdk/wintypes.h"

#include <optional>

class CReadAhead {
public:
    struct Range {
        LONGLONG offset = 0;
        LONGLONG length = 0;
        bool operator==(const Range&) const = default;
    };

    // The first span of a ramp, the most one span grows to (both > 0).
    CReadAhead(LONGLONG firstSpan, LONGLONG maxSpan) : firstSpan(firstSpan), maxSpan(maxSpan) {}

    // Notes a read of [position, position + count) of a file of `size` bytes; the range to
    // ask for now, if any (within the file, not empty).
    [[nodiscard]] std::optional<Range> Next(LONGLONG position, LONGLONG count, LONGLONG size);
    // Forgets the ramp and the probes (the caller reads elsewhere by other means now).
    void Reset();

    // This many probes within a stretch of kMaxProbeStretch bytes ask for the stretch.
    static constexpr int kDenseProbes = 8;
    // The longest stretch of probes asked for (a scan's probes reach 16 MiB ahead of it).
    static constexpr LONGLONG kMaxProbeStretch = 32LL * 1024 * 1024;
    // How many probes' mean spacing a stretch is extended by beyond a probe past its end,
    // when the probes before it went forward one after another (a walk).
    static constexpr LONGLONG kProbesAhead = 8;

private:
    std::optional<Range> Advance(LONGLONG size);
    std::optional<Range> Probe(LONGLONG position, LONGLONG end, LONGLONG size);
    static std::optional<Range> Clip(LONGLONG from, LONGLONG to, LONGLONG size);

    const LONGLONG firstSpan;
    const LONGLONG maxSpan;
    // The ramp: [rampStart, askedEnd) asked for, the last span asked for `span` bytes, the
    // reading up to `front`.
    bool ramping = false;
    LONGLONG rampStart = 0;
    LONGLONG front = 0;
    LONGLONG askedEnd = 0;
    LONGLONG span = 0;
    LONGLONG lastEnd = -1; // where the last read ended
    // The probes in the current stretch, and how far it was asked for (-1: not yet).
    int probes = 0;
    LONGLONG probeLow = 0;
    LONGLONG probeHigh = 0;
    LONGLONG probesAskedEnd = -1;
    int ascending = 0; // probes in a row each past all before it
};
