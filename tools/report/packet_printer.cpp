/*
 * Formats packet rows as aligned text, CSV or JSON and writes each one to the stream as it
 * arrives. MakePacketPrinter picks the implementation, and callers see just the PacketPrinter
 * interface: Begin once, then the rows, then End, without which the JSON array is not closed. The
 * printers take no lock; PacketLog calls Row with its mutex held, which keeps rows whole and in
 * order. The stream is borrowed and is not closed here.
 */
#include "tools/report/packet_printer.h"

#include "tools/cli/json_writer.h"

#include <algorithm>

namespace {

// A missing time becomes empty text, so it cannot be confused with a time of 0.
std::string TimeText(const std::optional<REFERENCE_TIME>& time) {
    return time ? std::to_string(*time) : std::string();
}

void Put(std::FILE* out, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), out);
}

class TextPrinter final : public PacketPrinter {
public:
    TextPrinter(bool withHash, std::FILE* out) : withHash(withHash), out(out) {}
    void Begin() override {
        // Columns is filled by position, here and in Row, so the order of its members must match
        // both lists. Without hashes the last heading is empty and its padding is trimmed away.
        Line({"pin", "start", "stop", "duration", "size", "flags", withHash ? "md5" : ""});
    }
    void Row(const PacketRow& row) override {
        // S: sync point, D: discontinuity, P: preroll.
        const std::string flags = std::string(row.syncPoint ? "S" : "-") +
                                  (row.discontinuity ? "D" : "-") + (row.preroll ? "P" : "-");
        Line({PrintableText(row.pin), TimeText(row.start), TimeText(row.stop),
              TimeText(row.duration), std::to_string(row.size), flags, row.md5.value_or("")});
    }
    void End() override {}

private:
    struct Columns {
        std::string pin, start, stop, duration, size, flags, md5;
    };
    // The columns as "%-8s %14s %14s %9s %9s  %-5s  %s" lays them out (widths in bytes), with
    // the trailing spaces dropped; built by hand, as printf's formatting cost more than the
    // rest of a row.
    void Line(const Columns& c) {
        std::string line;
        line.reserve(kLineBytes);
        AppendPadded(line, c.pin, 8, Align::kLeft);
        for (const std::string* number : {&c.start, &c.stop}) {
            line.push_back(' ');
            AppendPadded(line, *number, 14, Align::kRight);
        }
        for (const std::string* number : {&c.duration, &c.size}) {
            line.push_back(' ');
            AppendPadded(line, *number, 9, Align::kRight);
        }
        line.append(2, ' ');
        AppendPadded(line, c.flags, 5, Align::kLeft);
        line.append(2, ' ');
        line.append(c.md5);
        // As the bounded buffer of the printf form did (never reached: a pin name has at most
        // 128 UTF-16 units).
        line.resize(std::min(line.size(), kLineBytes - 1));
        // Trimming comes after the cut and before the newline, so the newline is never lost. On a
        // line of nothing but spaces the search returns npos, and adding 1 makes it 0, which
        // erases everything.
        line.erase(line.find_last_not_of(' ') + 1);
        line.push_back('\n');
        Put(out, line);
    }

    enum class Align { kLeft, kRight };
    static void AppendPadded(std::string& line, const std::string& text, std::size_t width,
                             Align align) {
        // Text wider than its column is kept whole and pushes the rest of the line to the right;
        // the comparison keeps the unsigned subtraction from wrapping. A 10-digit start in 14
        // columns gets 4 spaces before it.
        const std::size_t padding = width > text.size() ? width - text.size() : 0;
        if (align == Align::kRight) {
            line.append(padding, ' ');
        }
        line.append(text);
        if (align == Align::kLeft) {
            line.append(padding, ' ');
        }
    }

    static constexpr std::size_t kLineBytes = 1024;

    const bool withHash;
    std::FILE* const out;
};

// Quotes a field that holds a comma, a quote or a line break, doubling the quotes inside: Audio 2
// (a,"b") becomes "Audio 2 (a,""b"")". Other text passes through unchanged.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted.push_back(c);
        if (c == '"') {
            quoted.push_back('"');
        }
    }
    return quoted + "\"";
}

class CsvPrinter final : public PacketPrinter {
public:
    explicit CsvPrinter(std::FILE* out) : out(out) {}
    void Begin() override { Put(out, std::string(kCsvHeader) + "\n"); }
    void Row(const PacketRow& row) override {
        // The order must follow kCsvHeader. Missing values leave their field empty but keep the
        // comma, so each row has eight fields. The pin name alone needs CsvField, as the rest is
        // digits, flags and the hash.
        Put(out, CsvField(row.pin) + "," + TimeText(row.start) + "," + TimeText(row.stop) + "," +
                     std::to_string(row.size) + "," + Flag(row.syncPoint) + "," +
                     Flag(row.discontinuity) + "," + Flag(row.preroll) + "," +
                     row.md5.value_or("") + "\n");
    }
    void End() override {}

private:
    static const char* Flag(bool set) { return set ? "1" : "0"; }
    std::FILE* const out;
};

class JsonPrinter final : public PacketPrinter {
public:
    JsonPrinter(bool withHash, std::FILE* out) : withHash(withHash), out(out) {}
    void Begin() override { Put(out, "["); }
    void Row(const PacketRow& row) override {
        JsonWriter json(JsonWriter::Layout::kOneLine);
        json.BeginObject().Key("pin").String(row.pin);
        // Missing times are written as null, so the three time keys are present in each object.
        json.Key("start");
        row.start ? json.Integer(*row.start) : json.Null();
        json.Key("stop");
        row.stop ? json.Integer(*row.stop) : json.Null();
        json.Key("duration");
        row.duration ? json.Integer(*row.duration) : json.Null();
        json.Key("size").Integer(static_cast<std::int64_t>(row.size));
        json.Key("sync").Bool(row.syncPoint);
        json.Key("discontinuity").Bool(row.discontinuity);
        json.Key("preroll").Bool(row.preroll);
        if (withHash) {
            json.Key("md5").String(row.md5.value_or(""));
        }
        json.EndObject();
        // The separator goes before a row rather than after it, because the printer cannot know
        // which row is the last.
        Put(out, (first ? "\n  " : ",\n  ") + json.Text());
        first = false;
    }
    // With no rows the output is "[]"; otherwise the bracket goes on a line of its own after the
    // last object.
    void End() override { Put(out, first ? "]\n" : "\n]\n"); }

private:
    const bool withHash;
    std::FILE* const out;
    // True until a row has been written; it decides both the separator and the form of the closing
    // bracket.
    bool first = true;
};

} // namespace

std::unique_ptr<PacketPrinter> MakePacketPrinter(PacketFormat format, bool withHash,
                                                 std::FILE* out) {
    switch (format) {
    case PacketFormat::kCsv:
        return std::make_unique<CsvPrinter>(out);
    case PacketFormat::kJson:
        return std::make_unique<JsonPrinter>(withHash, out);
    case PacketFormat::kText:
        // Text leaves the switch for the final return, which also gives a format outside the
        // enumerators a printer instead of running off the end of the function.
        break;
    }
    return std::make_unique<TextPrinter>(withHash, out);
}
