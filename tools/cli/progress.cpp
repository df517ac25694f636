/*
 * Draws a percentage bar on stderr and keeps the latest sample time in an atomic that several
 * threads may raise. Fraction can exceed 1 when samples pass the span; Show clamps it.
 */
#include "tools/cli/progress.h"

#include <algorithm>
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr int kBarWidth = 40;

} // namespace

bool StderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) != 0;
#endif
}

bool StdoutIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdout)) != 0;
#else
    return ::isatty(STDOUT_FILENO) != 0;
#endif
}

ProgressBar::~ProgressBar() {
    Clear();
}

void ProgressBar::Show(double fraction) {
    if (!enabled) {
        return;
    }
    const int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100.0);
    // The initial -1 matches no percentage, so even 0% is drawn the first time.
    if (percent == shownPercent) {
        return;
    }
    shownPercent = percent;
    // Rounds down, so 99% fills 39 of 40 cells and only 100% fills the bar.
    const int filled = percent * kBarWidth / 100;
    const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                            std::string(static_cast<std::size_t>(kBarWidth - filled), '.');
    std::fprintf(stderr, "\r[%s] %3d%%", bar.c_str(), percent);
    std::fflush(stderr);
}

void ProgressBar::Clear() {
    if (!enabled || shownPercent < 0) {
        return;
    }
    // Blank the line the bar used and return to its start.
    std::fprintf(stderr, "\r%*s\r", kBarWidth + 8, "");
    std::fflush(stderr);
    // Lets the next Show draw again even at the same percentage.
    shownPercent = -1;
}

void PlaybackProgress::Observe(REFERENCE_TIME sampleTime) {
    REFERENCE_TIME seen = latest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once this time is stored or another thread
    // has stored one at least as late.
    while (sampleTime > seen &&
           !latest.compare_exchange_weak(seen, sampleTime, std::memory_order_relaxed)) {
    }
}

double PlaybackProgress::Fraction() const {
    if (span <= 0) {
        return 0.0;
    }
    return static_cast<double>(latest.load(std::memory_order_relaxed)) / static_cast<double>(span);
}
