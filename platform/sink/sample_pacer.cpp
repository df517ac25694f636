#include "platform/sink/sample_pacer.h"

#include <algorithm>
#include <cmath>

namespace {

// One REFERENCE_TIME unit is 100 ns.
using ReferenceDuration = std::chrono::duration<REFERENCE_TIME, std::ratio<1, 10'000'000>>;

// A pause longer than this is never computed: the wait is re-evaluated well before it ends.
constexpr REFERENCE_TIME kLongestWait = 24LL * 3'600 * 10'000'000;

} // namespace

void SamplePacer::SetRate(double newRate) {
    rate = std::isfinite(newRate) && newRate > 0.0 ? newRate : 0.0;
}

void SamplePacer::Run(Clock::time_point now) {
    if (!running) {
        anchor = now - standing;
        running = true;
    }
}

void SamplePacer::Pause(Clock::time_point now) {
    if (running) {
        standing = now - anchor;
        running = false;
    }
}

void SamplePacer::Restart(Clock::time_point now) {
    anchor = now;
    standing = Clock::duration::zero();
}

REFERENCE_TIME SamplePacer::WallStreamTime(Clock::time_point now) const {
    const Clock::duration elapsed = running ? now - anchor : standing;
    return std::chrono::duration_cast<ReferenceDuration>(elapsed).count();
}

SamplePacer::Clock::time_point
SamplePacer::DueAt(REFERENCE_TIME start, Clock::time_point now,
                   std::optional<REFERENCE_TIME> clockStreamTime) const {
    if (!Paced() || start <= 0) {
        return now;
    }
    // The stream time at which the sample is due, at `rate` times real speed.
    const double due = static_cast<double>(start) / rate;
    const REFERENCE_TIME streamTime =
        running && clockStreamTime ? *clockStreamTime : WallStreamTime(now);
    const double ahead = due - static_cast<double>(streamTime);
    if (ahead <= 0.0) {
        return now;
    }
    if (!running) {
        return Clock::time_point::max();
    }
    const auto wait =
        static_cast<REFERENCE_TIME>(std::ceil(std::min(ahead, static_cast<double>(kLongestWait))));
    return now + std::chrono::duration_cast<Clock::duration>(ReferenceDuration(wait));
}
