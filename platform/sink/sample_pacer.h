// SamplePacer: when a paced sink hands a sample on. As a player's renderer does, a sample is
// due once the stream time reaches its start time, here at `rate` times real speed.
//
// The stream time is the graph clock's when the sink has one (clock time less the run's
// start time); otherwise a wall clock that runs while the sink runs, stands while it is
// paused, and starts again from 0 at the end of a flush (the next segment's samples start
// at 0) and when the sink stops.
//
// Not thread-safe: the sink's pin guards it.
#pragma once

#include "platform/sdk/wintypes.h"

#include <chrono>
#include <optional>

class SamplePacer {
public:
    using Clock = std::chrono::steady_clock;

    // 0 or below: not paced, every sample is due at once.
    void SetRate(double newRate);
    bool Paced() const { return rate > 0.0; }

    // The sink runs: the wall stream time goes on from where it stood.
    void Run(Clock::time_point now);
    // The sink pauses: the wall stream time stands.
    void Pause(Clock::time_point now);
    // The wall stream time starts again from 0, running or standing as before.
    void Restart(Clock::time_point now);

    // When a sample starting at `start` is due: `now` when it is due already (and for any
    // sample while not paced), Clock::time_point::max() while the stream time stands short
    // of it. `clockStreamTime` is the graph clock's stream time, when the sink has a clock
    // and runs.
    Clock::time_point DueAt(REFERENCE_TIME start, Clock::time_point now,
                            std::optional<REFERENCE_TIME> clockStreamTime) const;

private:
    // The wall stream time at `now`, in REFERENCE_TIME units.
    REFERENCE_TIME WallStreamTime(Clock::time_point now) const;

    double rate = 0.0;
    bool running = false;
    Clock::time_point anchor{}; // running: the moment of stream time 0
    Clock::duration standing{}; // standing: the stream time it stands at
};
