#include "platform/source/read_ahead.h"

#include <algorithm>

std::optional<CReadAhead::Range> CReadAhead::Next(LONGLONG position, LONGLONG count,
                                                  LONGLONG size) {
    const LONGLONG end = position + count;
    const bool continues = position == lastEnd;
    lastEnd = end;
    if (count <= 0) {
        return std::nullopt;
    }
    // A read behind the ramp's front, or just past it, is part of the reading; one further
    // into the bytes asked for is a probe that happens to land there.
    if (ramping && position >= rampStart && position <= front + firstSpan) {
        front = std::max(front, end);
        return Advance(size);
    }
    if (continues) {
        // The reading goes on from a read elsewhere: a new ramp from there.
        ramping = true;
        rampStart = position;
        front = end;
        askedEnd = position;
        span = 0;
        return Advance(size);
    }
    return Probe(position, end, size);
}

void CReadAhead::Reset() {
    ramping = false;
    lastEnd = -1;
    probes = 0;
    probesAskedEnd = -1;
}

std::optional<CReadAhead::Range> CReadAhead::Advance(LONGLONG size) {
    // The next span is asked for once the reading is into the second half of the last one,
    // so that it has arrived by the time the reading gets there.
    if (span > 0 && front <= askedEnd - span / 2) {
        return std::nullopt;
    }
    span = span == 0 ? firstSpan : std::min(span * 2, maxSpan);
    const LONGLONG from = askedEnd;
    askedEnd = std::max(askedEnd, front) + span;
    return Clip(from, askedEnd, size);
}

std::optional<CReadAhead::Range> CReadAhead::Probe(LONGLONG position, LONGLONG end, LONGLONG size) {
    const bool nearStretch =
        probes > 0 && std::max(probeHigh, end) - std::min(probeLow, position) <= kMaxProbeStretch;
    if (!nearStretch) {
        probes = 0;
        probeLow = position;
        probeHigh = position;
        probesAskedEnd = -1;
        ascending = 0;
    }
    ++probes;
    ascending = position >= probeHigh ? ascending + 1 : 0;
    probeLow = std::min(probeLow, position);
    probeHigh = std::max(probeHigh, end);
    if (probesAskedEnd >= 0) {
        // The stretch was asked for: a probe past its end extends it, and by a few of the
        // probes' mean spacing beyond it, so that a walk of headers finds the next ones on
        // their way while a scan's scattered probes add little.
        if (end <= probesAskedEnd) {
            return std::nullopt;
        }
        const LONGLONG from = probesAskedEnd;
        const LONGLONG spacing = (probeHigh - probeLow) / probes;
        const LONGLONG ahead = ascending >= kDenseProbes / 4 ? kProbesAhead * spacing : 0;
        probesAskedEnd = std::min(end + ahead, probeLow + kMaxProbeStretch);
        return Clip(from, std::max(end, probesAskedEnd), size);
    }
    if (probes < kDenseProbes) {
        return std::nullopt;
    }
    // The stretch starts where the ramp's bytes end when it lies just ahead of them: the
    // probes start at the scan's own position.
    if (ramping && askedEnd < probeLow && probeHigh - askedEnd <= kMaxProbeStretch) {
        probeLow = std::max(askedEnd, rampStart);
    }
    probesAskedEnd = probeHigh;
    return Clip(probeLow, probeHigh, size);
}

std::optional<CReadAhead::Range> CReadAhead::Clip(LONGLONG from, LONGLONG to, LONGLONG size) {
    to = std::min(to, size);
    if (to <= from) {
        return std::nullopt;
    }
    return Range{from, to - from};
}
