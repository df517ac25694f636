/*
 * Turns the option texts into an optional range, sets that range on the graph, and works out how
 * long it lasts. An option left out stays empty all the way through, so the graph's own position
 * or rate is left untouched.
 */
#include "tools/host/playback_range.h"

#include "tools/cli/option_values.h"

#include <algorithm>

bool ReadPlaybackRange(const ParsedArguments& parsed, PlaybackRange& range, std::string& error) {
    for (const OptionSpec* option : {&kStartOption, &kStopOption}) {
        const std::optional<std::string> text = parsed.Value(option->name);
        if (!text) {
            continue;
        }
        const std::optional<REFERENCE_TIME> time = ParseSeconds(*text);
        if (!time) {
            error =
                "--" + std::string(option->name) + " needs seconds, a decimal number of 0 or more";
            return false;
        }
        (option == &kStartOption ? range.start : range.stop) = time;
    }
    // Equal times are refused as well, so a range that names both ends is never empty.
    if (range.start && range.stop && *range.stop <= *range.start) {
        error = "--stop must come after --start";
        return false;
    }
    if (const std::optional<std::string> text = parsed.Value(kRateOption.name)) {
        range.rate = ParseRate(*text);
        if (!range.rate) {
            error = "--rate needs a decimal number above 0";
            return false;
        }
    }
    return true;
}

HRESULT ApplyPlaybackRange(IMediaSeeking* seeking, const PlaybackRange& range) {
    HRESULT hr = S_OK;
    if (range.start || range.stop) {
        // The zeros are placeholders: an end that was not given goes with
        // AM_SEEKING_NoPositioning, which makes the graph ignore its value.
        LONGLONG start = range.start.value_or(0);
        LONGLONG stop = range.stop.value_or(0);
        hr = seeking->SetPositions(
            &start, range.start ? AM_SEEKING_AbsolutePositioning : AM_SEEKING_NoPositioning, &stop,
            range.stop ? AM_SEEKING_AbsolutePositioning : AM_SEEKING_NoPositioning);
    }
    if (SUCCEEDED(hr) && range.rate) {
        hr = seeking->SetRate(*range.rate);
    }
    return hr;
}

REFERENCE_TIME PlaybackSpan(const PlaybackRange& range, REFERENCE_TIME duration) {
    // Both ends are clamped, so the span is never negative. With a duration of 10 s, start 2 s,
    // stop 20 s and rate 2, stop becomes 10 s, the span 8 s and the result 4 s. A start past the
    // end gives 0.
    const REFERENCE_TIME stop = std::min(range.stop.value_or(duration), duration);
    const REFERENCE_TIME span = stop - std::min(range.start.value_or(0), stop);
    return static_cast<REFERENCE_TIME>(static_cast<double>(span) / range.rate.value_or(1.0));
}
