#include "tools/report/packet_printer.h"

#include "tools/cli/json_writer.h"

namespace {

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
    void Line(const Columns& c) {
        char text[1024]; // a pin name has at most 128 UTF-16 units
        std::snprintf(text, sizeof text, "%-8s %14s %14s %9s %9s  %-5s  %s", c.pin.c_str(),
                      c.start.c_str(), c.stop.c_str(), c.duration.c_str(), c.size.c_str(),
                      c.flags.c_str(), c.md5.c_str());
        std::string line = text;
        line.erase(line.find_last_not_of(' ') + 1);
        Put(out, line + "\n");
    }

    const bool withHash;
    std::FILE* const out;
};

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
        Put(out, (first ? "\n  " : ",\n  ") + json.Text());
        first = false;
    }
    void End() override { Put(out, first ? "]\n" : "\n]\n"); }

private:
    const bool withHash;
    std::FILE* const out;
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
        break;
    }
    return std::make_unique<TextPrinter>(withHash, out);
}
