/*
 * Turns one media type description into two forms: name and value pairs that FormatLines pads into
 * text, and members of a JSON object that the caller has opened. StreamLines leaves out an
 * optional value the description lacks, while WriteStreamJson writes the same keys for every
 * stream and puts null in that place. Both take the frame rate from FrameRate and the
 * configuration bytes from HexText, so the two forms agree.
 */
#include "tools/report/stream_report.h"

#include "tools/cli/hex_text.h"

#include <cstdio>

namespace {

// Column at which FormatLines starts the values. The longest names used here have 15 characters
// ("bits per sample"), which leaves three spaces; a longer new name may call for a larger number.
constexpr std::size_t kNameColumn = 18;

std::string Decimal(double value, int places) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", places, value);
    return text;
}

// Tests presence, not the number, so a value of 0 still gets its line. std::to_string promotes an
// 8-bit value to int and prints it as a number, not as a character.
template <typename T>
void AddIf(ReportLines& lines, const char* name, const std::optional<T>& value,
           const char* unit = "") {
    if (value) {
        lines.emplace_back(name, std::to_string(*value) + unit);
    }
}

// Width and height are needed together; without both, the coded picture is left out too, even when
// it is known.
void AddPicture(ReportLines& lines, const MediaTypeDescription& d) {
    if (!d.width || !d.height) {
        return;
    }
    std::string text = std::to_string(*d.width) + " x " + std::to_string(*d.height);
    if (d.aspectX && d.aspectY) {
        text += ", aspect " + std::to_string(*d.aspectX) + ":" + std::to_string(*d.aspectY);
    }
    lines.emplace_back("picture", text);
    if (d.codedWidth && d.codedHeight) {
        lines.emplace_back("coded picture",
                           std::to_string(*d.codedWidth) + " x " + std::to_string(*d.codedHeight));
    }
}

} // namespace

std::string CodecText(const MediaTypeDescription& d) {
    std::string text = d.codec;
    // A missing layer and layer 0 add nothing; 1 gives "I", 2 gives "II" and any other value
    // "III".
    if (d.mpegLayer && *d.mpegLayer != 0) {
        text += " layer " + std::string(*d.mpegLayer == 1 ? "I" : *d.mpegLayer == 2 ? "II" : "III");
    }
    if (!d.fourcc.empty()) {
        text += " (" + d.fourcc + ")";
    }
    return text;
}

ReportLines StreamLines(const MediaTypeDescription& d) {
    ReportLines lines;
    lines.emplace_back("codec", CodecText(d));
    lines.emplace_back("subtype", d.subtype);
    lines.emplace_back("format", d.formatType);
    AddPicture(lines, d);
    if (d.frameDuration) {
        lines.emplace_back("frame duration", std::to_string(*d.frameDuration) + " (" +
                                                 Decimal(FrameRate(*d.frameDuration), 3) +
                                                 " frames/s)");
    }
    AddIf(lines, "profile", d.profile);
    AddIf(lines, "level", d.level);
    AddIf(lines, "NAL length size", d.nalLengthSize, " bytes");
    // The matrix stands for all four colour values here, so whoever fills the description has to
    // set them together.
    if (d.colorMatrix) {
        lines.emplace_back("colour", "matrix " + std::to_string(*d.colorMatrix) + ", primaries " +
                                         std::to_string(*d.colorPrimaries) + ", transfer " +
                                         std::to_string(*d.colorTransfer) + ", range " +
                                         std::to_string(*d.colorRange) + " (DXVA values)");
    }
    AddIf(lines, "sample rate", d.sampleRate, " Hz");
    AddIf(lines, "channels", d.channels);
    AddIf(lines, "bits per sample", d.bitsPerSample);
    if (d.channelMask) {
        char mask[16];
        // Padded to eight digits, so 3 becomes 0x00000003; with the terminator that takes 11 of
        // the 16 bytes.
        std::snprintf(mask, sizeof mask, "0x%08X", static_cast<unsigned>(*d.channelMask));
        lines.emplace_back("channel mask", mask);
    }
    AddIf(lines, "bit rate", d.bitRate, " bit/s");
    if (!d.decoderConfig.empty()) {
        lines.emplace_back("decoder config", HexText(d.decoderConfig));
    }
    return lines;
}

void WriteStreamJson(JsonWriter& json, const MediaTypeDescription& d) {
    json.Key("majorType").String(d.majorType);
    json.Key("codec").String(d.codec);
    json.Key("subtype").String(d.subtype);
    json.Key("fourcc").String(d.fourcc);
    json.Key("formatType").String(d.formatType);
    // Generic so that one helper serves optionals of different integer types; each is widened to
    // 64 bits, and the key is written before the value is tested.
    const auto member = [&json](const char* name, const auto& value) {
        json.Key(name);
        value ? json.Integer(static_cast<std::int64_t>(*value)) : json.Null();
    };
    member("width", d.width);
    member("height", d.height);
    member("codedWidth", d.codedWidth);
    member("codedHeight", d.codedHeight);
    member("aspectX", d.aspectX);
    member("aspectY", d.aspectY);
    member("frameDuration", d.frameDuration);
    json.Key("frameRate");
    d.frameDuration ? json.Number(FrameRate(*d.frameDuration)) : json.Null();
    member("profile", d.profile);
    member("level", d.level);
    member("nalLengthSize", d.nalLengthSize);
    member("colorRange", d.colorRange);
    member("colorMatrix", d.colorMatrix);
    member("colorPrimaries", d.colorPrimaries);
    member("colorTransfer", d.colorTransfer);
    member("sampleRate", d.sampleRate);
    member("channels", d.channels);
    member("bitsPerSample", d.bitsPerSample);
    member("mpegLayer", d.mpegLayer);
    member("channelMask", d.channelMask);
    member("bitRate", d.bitRate);
    json.Key("decoderConfig").String(HexText(d.decoderConfig));
}

std::string FormatLines(const ReportLines& lines) {
    std::string text;
    for (const auto& [name, value] : lines) {
        text += "  " + name;
        // "codec" gets 13 spaces. A name of 18 characters or more gets one, which also keeps the
        // unsigned subtraction from wrapping.
        text.append(name.size() < kNameColumn ? kNameColumn - name.size() : 1, ' ');
        text += value + "\n";
    }
    return text;
}
