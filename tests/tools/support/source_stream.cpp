// Reading an FFmpeg-encoded stream packet by packet, through ffprobe and ffmpeg.
#include "tests/tools/support/source_stream.h"

#include "tests/tools/support/flvsplit_fixture.h"
#include "tests/tools/support/json_value.h"

#include <charconv>
#include <cmath>

namespace {

// Rebuilds the packets of a file's first stream from two runs: ffprobe lists sizes, times, flags
// and hashes as JSON, and ffmpeg copies the payloads into one file. The payloads lie there end to
// end without separators, so the listed sizes, taken in order, are what cuts them apart. Ticks
// become nanoseconds through the stream's time base. Problems are recorded as test failures, and
// the stream read so far is returned.
constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
// A hex dump line: offset, ": ", eight groups of four digits, then the characters.
constexpr std::size_t kHexColumns = 39;
constexpr std::string_view kMd5Prefix = "MD5:";

// Rounds toward minus infinity where C++ division rounds toward zero: -7 / 2 gives -3 with a
// remainder, so the result is -4. Negative times thus round the same way as positive ones.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

struct TimeBase {
    std::int64_t num = 0;
    std::int64_t den = 0;
};

// Both numbers must fill their side of the slash and be positive: "1/1000" passes, "1/25x" and
// "0/1" do not. A positive denominator also keeps the later division from dividing by zero.
bool ParseTimeBase(const std::string& text, TimeBase& base) {
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) {
        return false;
    }
    const char* end = text.data() + text.size();
    const auto [mid, e1] = std::from_chars(text.data(), text.data() + slash, base.num);
    const auto [last, e2] = std::from_chars(text.data() + slash + 1, end, base.den);
    return e1 == std::errc() && e2 == std::errc() && mid == text.data() + slash && last == end &&
           base.num > 0 && base.den > 0;
}

// ffprobe writes sizes as strings and times as numbers.
std::uint64_t SizeOf(const JsonValue& packet) {
    // Stays 0 when the text does not start with a number.
    std::uint64_t size = 0;
    const std::string& text = packet["size"].AsString();
    std::from_chars(text.data(), text.data() + text.size(), size);
    return size;
}

std::int64_t Nanoseconds(const JsonValue& ticks, const TimeBase& base) {
    const auto t = static_cast<std::int64_t>(std::llround(ticks.AsNumber()));
    // Multiplies before dividing to keep the precision: with a base of 1/30000, tick 1 gives 33333
    // and tick -1 gives -33334.
    return FloorDiv(t * base.num * kNanosecondsPerSecond, base.den);
}

// Leaves its output in `scratch`, named after the file's stem, so two files with the same stem
// there overwrite each other's data.
std::string PacketData(const std::filesystem::path& file, const std::filesystem::path& scratch) {
    const std::filesystem::path out = scratch / (file.stem().string() + ".data");
    const ProcessResult r = RunFfmpeg("ffmpeg", {"-i", file.string(), "-map", "0:0", "-c", "copy",
                                                 "-f", "data", "-y", out.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.status == 0 ? ReadFile(out) : std::string();
}

std::optional<JsonValue> Probe(const std::filesystem::path& file) {
    const ProcessResult r = RunFfmpeg(
        "ffprobe", {"-of", "json", "-select_streams", "0", "-show_streams", "-show_packets",
                    "-show_data", "-show_data_hash", "MD5", "-show_entries",
                    "stream=codec_name,time_base,extradata:packet=pts,dts,size,flags,data_hash",
                    file.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    // Nothing stands both for a failed run and for output that is not valid JSON.
    return r.status == 0 ? ParseJson(r.out) : std::nullopt;
}

} // namespace

flvtest::Bytes HexDumpBytes(const std::string& dump) {
    flvtest::Bytes bytes;
    for (const std::string& line : Lines(dump)) {
        // Lines without an offset, such as blank ones, carry no bytes.
        const std::size_t colon = line.find(": ");
        if (colon == std::string::npos) {
            continue;
        }
        // Eight groups of four digits and seven spaces make 39 columns; stopping there keeps the
        // character column from being read as hex.
        const std::string hex = line.substr(colon + 2, kHexColumns);
        std::string digits;
        for (const char c : hex) {
            if (c != ' ') {
                digits += c;
            }
        }
        // Two digits make a byte, so "0142" gives 0x01 and 0x42.
        for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
            std::uint8_t byte = 0;
            std::from_chars(digits.data() + i, digits.data() + i + 2, byte, 16);
            bytes.push_back(byte);
        }
    }
    return bytes;
}

SourceStream ReadSourceStream(const std::filesystem::path& file,
                              const std::filesystem::path& scratch) {
    SourceStream stream;
    const std::optional<JsonValue> probe = Probe(file);
    if (!probe) {
        ADD_FAILURE() << "ffprobe's listing of " << file << " not understood";
        return stream;
    }
    const JsonValue& info = (*probe)["streams"][0];
    stream.codec = info["codec_name"].AsString();
    // Looked up with find because the index operator throws on a missing member, and a stream may
    // have no extradata.
    const auto extradata = info.AsObject().find("extradata");
    if (extradata != info.AsObject().end()) {
        stream.extradata = HexDumpBytes(extradata->second.AsString());
    }
    TimeBase base;
    if (!ParseTimeBase(info["time_base"].AsString(), base)) {
        ADD_FAILURE() << file << ": time base " << info["time_base"].AsString();
        return stream;
    }
    const std::string data = PacketData(file, scratch);
    std::size_t at = 0;
    for (const JsonValue& p : (*probe)["packets"].AsArray()) {
        const std::uint64_t size = SizeOf(p);
        // `at` never exceeds data.size(), so the subtraction cannot wrap around, as adding a huge
        // size to `at` could.
        if (size > data.size() - at) {
            ADD_FAILURE() << file << ": ffmpeg's data ends inside packet " << stream.packets.size();
            return stream;
        }
        SourcePacket packet;
        packet.data.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                           data.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
        packet.ptsNs = Nanoseconds(p["pts"], base);
        packet.dtsNs = Nanoseconds(p["dts"], base);
        // ffprobe's flags field begins with "K" for a keyframe.
        packet.key = p["flags"].AsString().starts_with("K");
        const std::string& hash = p["data_hash"].AsString();
        // "MD5:ab12" becomes "ab12", the bare digits.
        packet.md5 = hash.starts_with(kMd5Prefix) ? hash.substr(kMd5Prefix.size()) : hash;
        stream.packets.push_back(std::move(packet));
    }
    // The loop catches data that is too short; this catches bytes left over after the last packet.
    EXPECT_EQ(at, data.size()) << file << ": ffmpeg's data and ffprobe's sizes disagree";
    EXPECT_FALSE(stream.packets.empty()) << file;
    return stream;
}
