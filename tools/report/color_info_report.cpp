/*
 * Presents the optional values of a ColorInfo as labelled text lines or as a JSON member. The
 * forms treat gaps differently: a text line appears as soon as one of its values is given and
 * shows "-" for the rest, while the JSON object leaves absent values out. Both read the mastering
 * values by index, so the order of that array matters to each.
 */
#include "tools/report/color_info_report.h"

#include <cstdio>

namespace {

std::string Value(const std::optional<double>& value) {
    if (!value) {
        return "-";
    }
    char text[32];
    // Ten significant digits without trailing zeros: 0.3127 stays "0.3127" and 9.0 becomes "9".
    // The longest result, with sign and exponent, is 17 characters and fits the buffer.
    std::snprintf(text, sizeof text, "%.10g", *value);
    return text;
}

// Takes pointers because an initializer list cannot hold references; none of them may be null.
bool AnyOf(std::initializer_list<const std::optional<double>*> values) {
    for (const std::optional<double>* value : values) {
        if (value->has_value()) {
            return true;
        }
    }
    return false;
}

// Indexes into ColorInfo::mastering, so the order here must follow that array. Each y comes
// directly after its x, which Point depends on.
enum Mastering : std::size_t {
    kRedX,
    kRedY,
    kGreenX,
    kGreenY,
    kBlueX,
    kBlueY,
    kWhiteX,
    kWhiteY,
    kMaxLuminance,
    kMinLuminance
};

// Expects the index of an x: kWhiteX is 6, so the pair is read from 6 and 7.
std::string Point(const ColorInfo& c, std::size_t x) {
    return "(" + Value(c.mastering[x]) + ", " + Value(c.mastering[x + 1]) + ")";
}

} // namespace

ReportLines ColorInfoLines(const ColorInfo& c) {
    ReportLines lines;
    if (AnyOf(
            {&c.bitDepth, &c.colorPrimaries, &c.transferCharacteristics, &c.matrixCoefficients})) {
        lines.emplace_back("colour info", "primaries " + Value(c.colorPrimaries) + ", transfer " +
                                              Value(c.transferCharacteristics) + ", matrix " +
                                              Value(c.matrixCoefficients) + ", bit depth " +
                                              Value(c.bitDepth) + " (H.273 values)");
    }
    // One value is enough for the whole line; a file giving only the maximum luminance shows its
    // points as "(-, -)".
    bool mastering = false;
    for (const std::optional<double>& value : c.mastering) {
        mastering = mastering || value.has_value();
    }
    if (mastering) {
        lines.emplace_back("mastering display",
                           "red " + Point(c, kRedX) + ", green " + Point(c, kGreenX) + ", blue " +
                               Point(c, kBlueX) + ", white " + Point(c, kWhiteX) + ", luminance " +
                               Value(c.mastering[kMaxLuminance]) + " max, " +
                               Value(c.mastering[kMinLuminance]) + " min");
    }
    if (AnyOf({&c.maxCll, &c.maxFall})) {
        lines.emplace_back("light level",
                           "MaxCLL " + Value(c.maxCll) + ", MaxFALL " + Value(c.maxFall));
    }
    return lines;
}

void WriteColorInfoJson(JsonWriter& json, const ColorInfo* color) {
    // The key is written in every case, so the writer must be inside an open object when this is
    // called.
    json.Key("colorInfo");
    if (!color) {
        json.Null();
        return;
    }
    // Skips an absent value together with its key. A ColorInfo without any values thus gives an
    // empty object, distinct from the null written for no ColorInfo.
    const auto member = [&json](const char* name, const std::optional<double>& value) {
        if (value) {
            json.Key(name).Number(*value);
        }
    };
    json.BeginObject();
    member("bitDepth", color->bitDepth);
    member("colorPrimaries", color->colorPrimaries);
    member("transferCharacteristics", color->transferCharacteristics);
    member("matrixCoefficients", color->matrixCoefficients);
    member("maxFall", color->maxFall);
    member("maxCLL", color->maxCll);
    // Name and value share the index, so kMasteringNames must keep the order of the mastering
    // array and be no longer than it.
    for (std::size_t i = 0; i < kMasteringNames.size(); ++i) {
        member(kMasteringNames[i], color->mastering[i]);
    }
    json.EndObject();
}
