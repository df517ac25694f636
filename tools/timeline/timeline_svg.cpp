/*
 * Renders a time line model as one SVG string, appended piece by piece. The model is first reduced
 * to figures per stream, which fix the time range of the scales, and to columns one pixel wide.
 * Both plots are drawn through those scales, so a tag time means the same range above and below.
 * SVG paints in document order, so the order of the appends decides what lies on top: background,
 * axes, tag spans, then events.
 */
#include "tools/timeline/timeline_svg.h"

#include "tools/cli/json_writer.h"
#include "tools/timeline/timeline_columns.h"
#include "tools/timeline/timeline_summary.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace {

// Layout in pixels: both plots span x 90 to 970, the main plot y 60 to 400 and the rate plot y 460
// to 590. kPlotWidth is also the number of columns, so one column is one pixel wide.
constexpr int kWidth = 1000;
constexpr int kLeft = 90;
constexpr int kPlotWidth = 880;
constexpr int kMainTop = 60;
constexpr int kMainHeight = 340;
constexpr int kRateTop = 460;
constexpr int kRateHeight = 130;
constexpr int kLegendTop = 640;
constexpr int kHeight = 760;
constexpr int kTicks = 5;
// Events drawn one by one are capped; the rest are counted in the note.
constexpr std::size_t kMaxDrawnEvents = 1000;

// Indexed by the stream's value. An entry left out would compile as a null pointer, which the
// string building cannot take, so a new stream needs its colour here; the same holds for the event
// kinds below.
constexpr std::array<const char*, kTimelineStreamCount> kStreamColours{"#1f77b4", "#d62728",
                                                                       "#2ca02c"};
constexpr std::array<const char*, kTimelineEventKindCount> kEventColours{
    "#9467bd", "#8c564b", "#7f7f7f", "#e00000", "#ff7f0e", "#bcbd22", "#17becf", "#e377c2"};
// Repairs named beside their line, the first ones only, so that labels do not pile up.
constexpr std::size_t kMaxLabelledRepairs = 20;

// One decimal is a tenth of a pixel for coordinates, and the same form serves for labels. snprintf
// cuts the text at the buffer's end.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Each character is handled once, so the ampersand of an inserted entity is not escaped again.
// Bytes from 0x80 up pass unchanged, which keeps UTF-8 intact; without the unsigned cast a signed
// char would make them negative and turn them into question marks. Tabs and line breaks are
// replaced too.
std::string Escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // Control characters are not allowed in XML 1.0.
            out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        }
    }
    return out;
}

// Decimal units, chosen before rounding: 1500 gives "1.5 kB", and 999999 gives "1000.0 kB" rather
// than megabytes.
std::string ByteText(double bytes) {
    if (bytes >= 1e6) {
        return Number(bytes / 1e6) + " MB";
    }
    if (bytes >= 1e3) {
        return Number(bytes / 1e3) + " kB";
    }
    return Number(bytes) + " B";
}

// Only the text is escaped; the anchor goes into the attribute as it is, so pass a plain SVG
// keyword.
std::string Text(double x, double y, std::string_view text, const char* anchor = "start") {
    return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" text-anchor=\"" + anchor + "\">" +
           Escaped(text) + "</text>\n";
}

// The colour and the extra attributes are inserted unescaped, so they must already be valid
// markup.
std::string Line(double x1, double y1, double x2, double y2, const char* colour,
                 const char* extra = "") {
    return "<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2) +
           "\" y2=\"" + Number(y2) + "\" stroke=\"" + colour + "\" " + extra + "/>\n";
}

// Empty path data yields no element, so callers need not check whether a stream had anything to
// draw.
std::string Path(const std::string& data, const char* colour, const char* width) {
    if (data.empty()) {
        return "";
    }
    return std::string("<path fill=\"none\" stroke=\"") + colour + "\" stroke-width=\"" + width +
           "\" d=\"" + data + "\"/>\n";
}

// A linear map of [from, to] onto [start, start + length] (reversed for a y axis).
struct Scale {
    double from = 0;
    double to = 1;
    double start = 0;
    double length = 1;
    bool reversed = false;

    // SVG's y grows downwards, hence the reversed form. With 0 to 10000 mapped onto start 60 and
    // length 340, 2500 has share 0.25 and lands at 60 + 340 - 85 = 315. Values outside the range
    // are not clamped and land outside the plot. An empty range divides by 1 instead of zero.
    double operator()(double value) const {
        const double share = (value - from) / (to > from ? to - from : 1.0);
        return reversed ? start + length - share * length : start + share * length;
    }
};

struct Geometry {
    Scale position; // file position to x
    Scale time;     // tag time (ms) to y of the main plot
    Scale rateTime; // tag time (ms) to x of the rate plot
};

// The time range covers all streams together, so that their spans can be compared on one axis.
// Without tags it is 0 to 1 ms.
Geometry MakeGeometry(const TimelineModel& model, const TimelineSummary& summary) {
    double minMs = 0;
    double maxMs = 1;
    bool any = false;
    for (const TimelineStreamSummary& stream : summary) {
        // A stream without tags still has minMs at zero, which would drag the axis down to 0 for a
        // file whose times start late.
        if (stream.tags == 0) {
            continue;
        }
        minMs = any ? std::min<double>(minMs, stream.minMs) : stream.minMs;
        maxMs = any ? std::max<double>(maxMs, stream.maxMs) : stream.maxMs;
        any = true;
    }
    // Keeps the range at least 1 ms wide: a lone tag at 5000 ms gives 5000 to 5001. The file range
    // below gets at least one byte in the same way.
    maxMs = std::max(maxMs, minMs + 1);
    const auto fileEnd = static_cast<double>(std::max(model.fileSize, model.dataOffset + 1));
    return {{static_cast<double>(model.dataOffset), fileEnd, kLeft, kPlotWidth, false},
            {minMs, maxMs, kMainTop, kMainHeight, true},
            {minMs, maxMs, kLeft, kPlotWidth, false}};
}

std::string TimeText(double ms) {
    return Number(ms / 1000.0) + " s";
}

// A frame, tick labels and axis titles around one plot.
std::string Axes(const Scale& x, const Scale& y, int top, int height, bool xIsBytes,
                 const std::string& yLabel, bool yIsTime) {
    std::string out = "<rect x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(top) +
                      "\" width=\"" + std::to_string(kPlotWidth) + "\" height=\"" +
                      std::to_string(height) + "\" fill=\"none\" stroke=\"#444\"/>\n";
    // Both ends are included, so five intervals give six ticks. Labels come from values and places
    // from the scale, so a reversed y axis needs no special case.
    for (int i = 0; i <= kTicks; ++i) {
        const double share = static_cast<double>(i) / kTicks;
        const double xValue = x.from + share * (x.to - x.from);
        const double px = x(xValue);
        out += Line(px, top + height, px, top + height + 5, "#444");
        out +=
            Text(px, top + height + 18, xIsBytes ? ByteText(xValue) : TimeText(xValue), "middle");
        const double yValue = y.from + share * (y.to - y.from);
        const double py = y(yValue);
        out += Line(kLeft - 5, py, kLeft, py, "#444");
        out += Text(kLeft - 8, py + 4, yIsTime ? TimeText(yValue) : Number(yValue), "end");
    }
    out += Text(kLeft + kPlotWidth / 2.0, top + height + 34,
                xIsBytes ? "file position" : "tag time", "middle");
    out += "<text x=\"16\" y=\"" + Number(top + height / 2.0) +
           "\" text-anchor=\"middle\" transform=\"rotate(-90 16 " + Number(top + height / 2.0) +
           ")\">" + Escaped(yLabel) + "</text>\n";
    return out;
}

// Per stream: one vertical span of tag time per column, and the column's keyframe.
std::string TagSpans(const TimelineColumns& columns, const Geometry& geometry) {
    std::string out;
    // Keyframes of all streams are gathered apart and appended last, or the spans of a later
    // stream would cover them.
    std::string keyframes;
    for (std::size_t stream = 0; stream < kTimelineStreamCount; ++stream) {
        std::string data;
        for (std::size_t i = 0; i < columns[stream].size(); ++i) {
            const TimelineColumn& column = columns[stream][i];
            if (column.tags == 0) {
                continue;
            }
            // The half pixel puts the stroke on the middle of its column: column 0 is drawn at
            // 90.5.
            const double x = kLeft + static_cast<double>(i) + 0.5;
            // The time axis is reversed, so the latest time is the upper end and has the smaller
            // y.
            const double top = geometry.time(column.maxMs);
            // At least two pixels tall, so a lone tag shows.
            const double bottom = std::max(geometry.time(column.minMs), top + 2);
            data += "M" + Number(x) + " " + Number(top) + "V" + Number(bottom);
            if (column.hasKeyframe) {
                const double y = geometry.time(column.keyframeMs);
                // A dash of 8 pixels, from 4 left of the column's middle to 4 right of it.
                keyframes += "M" + Number(x - 4) + " " + Number(y) + "h8";
            }
        }
        out += Path(data, kStreamColours[stream], "1.5");
    }
    return out + Path(keyframes, "#000", "1");
}

// Zero counts as positive, and a negative number brings its own minus: 1500 gives "+1.5 s", -200
// gives "-0.2 s".
std::string SignedTimeText(std::int64_t ms) {
    return (ms >= 0 ? "+" : "") + TimeText(static_cast<double>(ms));
}

// A repair's effect: the offset from here on, and where this tag plays.
std::string RepairText(const TimelineEvent& event) {
    return "; offset " + SignedTimeText(event.offsetMs) + " from here on, played at " +
           TimeText(static_cast<double>(event.toMs + event.offsetMs));
}

std::string EventMark(const TimelineEvent& event, const Geometry& geometry, bool labelled) {
    const char* colour = kEventColours[static_cast<std::size_t>(event.kind)];
    const double x = geometry.position(static_cast<double>(event.position));
    const double y = geometry.time(event.toMs);
    const bool repair = IsTimelineRepair(event.kind);
    std::string out;
    // A gap gets only its dot; the other kinds also get a dashed line over the full height of the
    // plot.
    if (event.kind != TimelineEventKind::kGap) {
        out += Line(x, kMainTop, x, kMainTop + kMainHeight, colour,
                    "stroke-dasharray=\"4 3\" stroke-width=\"1\"");
    }
    if (labelled) {
        out +=
            Text(x + 3, kMainTop + 28,
                 std::string(TimelineEventName(event.kind)) + " " + SignedTimeText(event.offsetMs));
    }
    // The dot sits at the time after the event, and its title element is what a viewer shows on
    // hover. The kind and stream names are not escaped here, so they must hold no markup
    // characters.
    out += "<circle cx=\"" + Number(x) + "\" cy=\"" + Number(y) + "\" r=\"4\" fill=\"" + colour +
           "\"><title>" + TimelineEventName(event.kind) + " (" + TimelineStreamName(event.stream) +
           ") at byte " + std::to_string(event.position) + ": " + TimeText(event.fromMs) + " to " +
           TimeText(event.toMs) + (repair ? RepairText(event) : "") + "</title></circle>\n";
    return out;
}

std::string Events(const TimelineModel& model, const Geometry& geometry) {
    std::string out;
    const std::size_t drawn = std::min(model.events.size(), kMaxDrawnEvents);
    std::size_t labels = 0;
    for (std::size_t i = 0; i < drawn; ++i) {
        const TimelineEvent& event = model.events[i];
        // Only repairs use up the label allowance, so other events before them do not cost them
        // their names.
        const bool labelled = IsTimelineRepair(event.kind) && labels < kMaxLabelledRepairs;
        labels += labelled ? 1 : 0;
        out += EventMark(event, geometry, labelled);
    }
    // Anchored at the right edge and 14 pixels above the row of repair labels, so that the two do
    // not share a line.
    if (model.cutAt) {
        out +=
            Text(kLeft + kPlotWidth - 4, kMainTop + 14,
                 "cut: the file ends inside a tag at byte " + std::to_string(*model.cutAt), "end");
    }
    return out;
}

// The bit rate per second of tag time, the highest second of each column.
std::string RatePlot(const TimelineSummary& summary, const Geometry& geometry) {
    std::array<std::vector<double>, kTimelineStreamCount> columns;
    // Starting at 1 keeps the axis from collapsing when there is no data, and rates below 1 kbit/s
    // from filling the plot.
    double peak = 1;
    for (std::size_t stream = 0; stream < kTimelineStreamCount; ++stream) {
        columns[stream].assign(kPlotWidth, 0.0);
        for (const TimelineSecond& second : summary[stream].bitrate) {
            const double x = geometry.rateTime(second.second * 1000.0) - kLeft;
            // A second is placed at its start, which can precede the first tag: with minMs 2500,
            // second 2 maps to 2000 ms, left of the plot, and goes to column 0. A second starting
            // exactly at maxMs maps to 880 and goes to column 879.
            const auto i = static_cast<std::size_t>(std::clamp(x, 0.0, kPlotWidth - 1.0));
            const double kbits = static_cast<double>(second.bits) / 1000.0;
            // Where several seconds share a column the highest wins; a sum would show a rate that
            // no second had.
            columns[stream][i] = std::max(columns[stream][i], kbits);
            peak = std::max(peak, kbits);
        }
    }
    const Scale y{0, peak, kRateTop, kRateHeight, true};
    std::string out = Axes(geometry.rateTime, y, kRateTop, kRateHeight, false, "kbit/s", false);
    for (std::size_t stream = 0; stream < kTimelineStreamCount; ++stream) {
        std::string data;
        for (std::size_t i = 0; i < columns[stream].size(); ++i) {
            if (columns[stream][i] > 0) {
                const double x = kLeft + static_cast<double>(i) + 0.5;
                // Each bar rises from the base line at y 590; the peak reaches the top at 460.
                data += "M" + Number(x) + " " + Number(y(0)) + "V" + Number(y(columns[stream][i]));
            }
        }
        out += Path(data, kStreamColours[stream], "1");
    }
    return out;
}

// y is the label's base line; the box starts 9 pixels above it so that it lines up with the
// letters.
std::string Swatch(int x, int y, const char* colour, const std::string& label) {
    return "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y - 9) +
           "\" width=\"12\" height=\"10\" fill=\"" + colour + "\"/>\n" + Text(x + 18, y, label);
}

std::string Legend(const TimelineModel& model, const TimelineSummary& summary) {
    std::string out;
    for (std::size_t stream = 0; stream < kTimelineStreamCount; ++stream) {
        out += Swatch(kLeft + static_cast<int>(stream) * 200, kLegendTop, kStreamColours[stream],
                      std::string(TimelineStreamName(static_cast<TimelineStream>(stream))) + " (" +
                          std::to_string(summary[stream].tags) + " tags)");
    }
    out += Swatch(kLeft + 600, kLegendTop, "#000", "keyframe (one per column)");
    std::array<std::size_t, kEventColours.size()> counts{};
    // Counts every event, including those beyond the drawing cap, so these figures can exceed the
    // number of marks in the plot.
    for (const TimelineEvent& event : model.events) {
        ++counts[static_cast<std::size_t>(event.kind)];
    }
    constexpr std::size_t kPerRow = 4;
    for (std::size_t kind = 0; kind < counts.size(); ++kind) {
        // Fills rows of four from the left: kind 5 is column 1 of row 1, at x 90 + 220 = 310 and y
        // 640 + 24 + 18 = 682.
        out += Swatch(kLeft + static_cast<int>(kind % kPerRow) * 220,
                      kLegendTop + 24 + static_cast<int>(kind / kPerRow) * 18, kEventColours[kind],
                      std::string(TimelineEventName(static_cast<TimelineEventKind>(kind))) + " (" +
                          std::to_string(counts[kind]) + ")");
    }
    std::string note = std::to_string(model.tags.size()) +
                       " tags drawn as one span of tag time per pixel column of file position "
                       "and stream; ";
    note += std::to_string(std::min(model.events.size(), kMaxDrawnEvents)) + " of " +
            std::to_string(model.events.size()) + " events drawn (hover for details).";
    return out + Text(kLeft, kLegendTop + 74, note);
}

} // namespace

std::string TimelineSvg(const TimelineModel& model, std::string_view title) {
    const TimelineSummary summary = SummarizeTimeline(model);
    const Geometry geometry = MakeGeometry(model, summary);
    const TimelineColumns columns = ColumnsByPosition(model, kPlotWidth);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(kWidth) + "\" height=\"" + std::to_string(kHeight) +
                      "\" viewBox=\"0 0 " + std::to_string(kWidth) + " " + std::to_string(kHeight) +
                      "\" style=\"font-family:sans-serif;font-size:12px\">\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
    // Escaped runs last, so that markup characters left in the printable title become entities.
    out += "<text x=\"" + std::to_string(kLeft) + "\" y=\"30\" style=\"font-size:16px\">" +
           Escaped(PrintableText(title)) + ": tag time against file position (" +
           ByteText(static_cast<double>(model.fileSize)) + ")</text>\n";
    out += Axes(geometry.position, geometry.time, kMainTop, kMainHeight, true, "tag time", true);
    out += TagSpans(columns, geometry);
    out += Events(model, geometry);
    out += Text(kLeft, kRateTop - 10, "bit rate per second of tag time");
    out += RatePlot(summary, geometry);
    out += Legend(model, summary);
    return out + "</svg>\n";
}
