// A progress bar on stderr, drawn only when stderr is a terminal: scripts and pipes see
// nothing extra. Driven from the main thread; the delivery threads only record how far the
// samples have come.
#pragma once

#include "platform/sdk/wintypes.h"

#include <atomic>

bool StderrIsTerminal();
bool StdoutIsTerminal();

class ProgressBar {
public:
    explicit ProgressBar(bool enabled) : enabled(enabled) {}
    // Clears the bar.
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Redraws when the shown percentage changes; `fraction` is clamped to 0..1.
    void Show(double fraction);
    void Clear();

private:
    const bool enabled;
    int shownPercent = -1;
};

// How far playback has come: the latest sample time seen on any stream against the span
// the samples cover (in the sample times, so after rate scaling).
class PlaybackProgress {
public:
    // Before playback starts.
    void SetSpan(REFERENCE_TIME newSpan) { span = newSpan; }
    // From any delivery thread.
    void Observe(REFERENCE_TIME sampleTime);
    double Fraction() const;

private:
    REFERENCE_TIME span = 0;
    std::atomic<REFERENCE_TIME> latest{0};
};
