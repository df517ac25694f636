#include "tools/report/pin_track.h"

#include <charconv>
#include <string_view>

namespace {

constexpr std::uint32_t kMaxTrackId = 255;

// The track id of "Kind", "Kind N" or either followed by " (label)".
std::optional<std::uint8_t> TrackId(std::string_view name, std::string_view kindWord) {
    if (!name.starts_with(kindWord)) {
        return std::nullopt;
    }
    name.remove_prefix(kindWord.size());
    if (name.empty() || name.starts_with(" (")) {
        return 0;
    }
    if (!name.starts_with(' ')) {
        return std::nullopt;
    }
    name.remove_prefix(1);
    std::uint32_t position = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), position);
    const std::string_view rest(end, static_cast<std::size_t>(name.data() + name.size() - end));
    // Positions count from 1 and track 0 has none, so the number is at least 2.
    if (error != std::errc() || position < 2 || position > kMaxTrackId + 1 ||
        !(rest.empty() || rest.starts_with(" ("))) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(position - 1);
}

} // namespace

PinTrack PinTrackOf(const std::string& pinName, const std::string& majorType) {
    PinTrack track{majorType, std::nullopt};
    if (majorType == "video") {
        track.trackId = TrackId(pinName, "Video");
    } else if (majorType == "audio") {
        track.trackId = TrackId(pinName, "Audio");
    }
    return track;
}
