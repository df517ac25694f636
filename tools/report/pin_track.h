// Which track a splitter pin plays: its kind from the media type, its track id from the
// name the splitter gives it ("Video" and "Audio" for track 0, "Audio 2" for track 1, with
// a label in brackets where the metadata names the track).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct PinTrack {
    std::string kind; // "video", "audio", or the major type as described
    // None for a name not of that form (a module of another naming).
    std::optional<std::uint8_t> trackId;
};

PinTrack PinTrackOf(const std::string& pinName, const std::string& majorType);
