// The --start / --stop / --rate options of the commands that play: validated, then set
// through the graph's IMediaSeeking before Run, as a host seeks before it plays.
#pragma once

#include "platform/sdk/dshow_interfaces.h"
#include "tools/cli/arguments.h"

#include <optional>
#include <string>

struct PlaybackRange {
    std::optional<REFERENCE_TIME> start;
    std::optional<REFERENCE_TIME> stop;
    std::optional<double> rate;
};

inline constexpr OptionSpec kStartOption{"start", 0, true};
inline constexpr OptionSpec kStopOption{"stop", 0, true};
inline constexpr OptionSpec kRateOption{"rate", 0, true};

// False with the message for a value that is not a number of the right kind, or a stop
// that is not after the start.
[[nodiscard]] bool ReadPlaybackRange(const ParsedArguments& parsed, PlaybackRange& range,
                                     std::string& error);
// SetPositions for the range (when it names a start or a stop), then SetRate.
[[nodiscard]] HRESULT ApplyPlaybackRange(IMediaSeeking* seeking, const PlaybackRange& range);
// The span of sample times the playback covers, for progress: the range within `duration`,
// divided by the rate.
REFERENCE_TIME PlaybackSpan(const PlaybackRange& range, REFERENCE_TIME duration);
