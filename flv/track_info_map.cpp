/*
 * Reads the names, languages and picture sizes of tracks from an AMF metadata property into the
 * video or audio map, keyed by track id. ReadTrackInfoMap picks the map by the property's name and
 * passes each object under a valid id to ReadTrack, which builds the label and sizes. A field of
 * the wrong type does not fail the read: it counts as empty text or a size of 0.
 */
#include "flv/track_info_map.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace {

// The view points at the AMF value's own characters, so it must not outlive them.
std::string_view Text(const AmfValue* value) {
    if (!value || value->marker != AMF_STRING || !value->chars) {
        return {};
    }
    return {value->chars, value->charCount};
}

// A track id key: the decimal 1-255 and nothing else (track 0 keeps its pins' names).
bool ParseTrackId(std::string_view key, std::uint8_t& id) {
    unsigned value = 0;
    // No sign or space is accepted, and the end check refuses trailing text: "12" gives 12, while
    // "12a", "0" and "256" fail and leave `id` untouched.
    const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), value);
    if (ec != std::errc{} || end != key.data() + key.size() || value == 0 || value > 255) {
        return false;
    }
    id = static_cast<std::uint8_t>(value);
    return true;
}

// Control characters go (they never occur inside a multi-byte UTF-8 sequence); the label is
// cut before a lead byte so no character is split.
void AppendPrintable(std::string_view text, std::string& label) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            continue;
        }
        const bool lead = (byte & 0xC0) != 0x80;
        // Four bytes is the longest UTF-8 character, so room checked at the lead byte also covers
        // the continuation bytes, which pass unchecked.
        if (lead && label.size() + 4 > kTrackLabelMaxBytes) {
            return;
        }
        label.push_back(text[i]);
    }
}

// A size that fits a 32-bit LONG, else none.
double PictureSize(const AmfValue* value) {
    constexpr double kMaxPictureSize = 2.1e9;
    // A NaN fails these comparisons and so gives 0 as well.
    const bool fits = value && value->marker == AMF_NUMBER && value->number > 0.0 &&
                      value->number < kMaxPictureSize;
    return fits ? value->number : 0.0;
}

bool IsName(std::string_view key, std::string_view a, std::string_view b) {
    return key == a || key == b;
}

EnhancedTrackInfo ReadTrack(const AmfValue* object) {
    EnhancedTrackInfo info;
    std::string name;
    std::string language;
    for (const AmfNode* key = AmfFirstNode(object); key; key = AmfNextProperty(key)) {
        const std::string_view field = Text(AmfNodeValue(key));
        const AmfValue* value = AmfPropertyValue(key);
        if (IsName(field, "name", "title")) {
            AppendPrintable(Text(value), name);
        } else if (IsName(field, "language", "lang")) {
            AppendPrintable(Text(value), language);
        } else if (field == "width") {
            info.width = PictureSize(value);
        } else if (field == "height") {
            info.height = PictureSize(value);
        }
    }
    const std::string joined =
        name.empty() || language.empty() ? name + language : name + ", " + language;
    // Name and language were each cut on their own, so the joined text can exceed the limit and is
    // cut again.
    AppendPrintable(joined, info.label);
    return info;
}

} // namespace

void ReadTrackInfoMap(const AmfNode* keyNode, EnhancedTrackInfoMaps& into) {
    const std::string_view name = Text(AmfNodeValue(keyNode));
    const bool video = name == "videoTrackIdInfoMap";
    if (!video && name != "audioTrackIdInfoMap") {
        return;
    }
    const AmfValue* map = AmfPropertyValue(keyNode);
    if (!map || (map->marker != AMF_OBJECT && map->marker != AMF_ECMA_ARRAY)) {
        return;
    }
    auto& tracks = video ? into.video : into.audio;
    // Cleared only once the value proves to be a map: a later map replaces an earlier one whole,
    // while a value of another type leaves it as it was.
    tracks.clear();
    for (const AmfNode* key = AmfFirstNode(map); key; key = AmfNextProperty(key)) {
        const AmfValue* value = AmfPropertyValue(key);
        std::uint8_t id = 0;
        if (value && (value->marker == AMF_OBJECT || value->marker == AMF_ECMA_ARRAY) &&
            ParseTrackId(Text(AmfNodeValue(key)), id)) {
            tracks[id] = ReadTrack(value);
        }
    }
}
