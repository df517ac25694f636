// Reading FFmpeg's packet listing (`ffprobe -show_packets -show_data_hash MD5`).
#include "tests/conformance/peer_packets.h"

#include "tests/tools/support/flvsplit_fixture.h"

#include <charconv>
#include <map>
#include <sstream>

namespace {

// One line of ffprobe's compact writer: key=value fields separated by '|'.
std::map<std::string, std::string> Fields(const std::string& line) {
    std::map<std::string, std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '|');) {
        const std::size_t equals = field.find('=');
        // Only the first '=' splits, so "a=b=c" gives the key "a" and the value "b=c". A piece
        // without '=' is dropped, and a repeated key keeps its last value.
        if (equals != std::string::npos) {
            fields[field.substr(0, equals)] = field.substr(equals + 1);
        }
    }
    return fields;
}

template <typename Integer>
bool ParseInteger(const std::map<std::string, std::string>& fields, const char* key,
                  Integer& value) {
    const auto it = fields.find(key);
    if (it == fields.end()) {
        return false;
    }
    const std::string& text = it->second;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the whole text must have been
    // consumed: "12x" yields 12 but is refused here, and "N/A" fails with an error.
    return error == std::errc() && end == text.data() + text.size();
}

bool ParsePacket(const std::string& line, PeerPacket& packet) {
    const auto fields = Fields(line);
    const auto type = fields.find("codec_type");
    const auto flags = fields.find("flags");
    const auto hash = fields.find("data_hash");
    constexpr std::string_view kMd5Prefix = "MD5:";
    if (type == fields.end() || flags == fields.end() || hash == fields.end() ||
        !hash->second.starts_with(kMd5Prefix)) {
        return false;
    }
    packet.stream = type->second;
    packet.key = flags->second.starts_with("K");
    packet.md5 = hash->second.substr(kMd5Prefix.size());
    // The chain stops at the first field that fails, so the packet may be half filled when this
    // returns false, and the caller must drop it.
    return ParseInteger(fields, "pts", packet.ptsMs) && ParseInteger(fields, "dts", packet.dtsMs) &&
           ParseInteger(fields, "size", packet.size) && ParseInteger(fields, "pos", packet.pos);
}

} // namespace

std::vector<PeerPacket> ProbePackets(const std::filesystem::path& file) {
    // The option p=0 leaves out the section name that the compact writer would otherwise put
    // before the fields.
    const ProcessResult r =
        RunFfmpeg("ffprobe", {"-show_packets", "-show_data_hash", "MD5", "-show_entries",
                              "packet=codec_type,pts,dts,size,pos,flags,data_hash", "-of",
                              "compact=p=0", file.string()});
    std::vector<PeerPacket> packets;
    // ADD_FAILURE marks the test as failed but does not end it, so callers go on with an empty
    // list.
    if (r.status != 0) {
        ADD_FAILURE() << "ffprobe cannot read " << file << ": " << r.err;
        return packets;
    }
    // A packet with side data (new extradata at a mid-stream sequence header) goes on after
    // the side data's section on a line of its own that begins with the separator.
    std::vector<std::string> lines;
    for (const std::string& line : Lines(r.out)) {
        // The line "a=1|b=2" followed by "|c=3" becomes "a=1|b=2|c=3", which then parses as one
        // packet.
        if (line.starts_with('|') && !lines.empty()) {
            lines.back() += line;
        } else {
            lines.push_back(line);
        }
    }
    for (const std::string& line : lines) {
        PeerPacket packet;
        if (!ParsePacket(line, packet)) {
            // One bad line discards the packets already read, so that nothing is compared with a
            // listing that has a gap.
            ADD_FAILURE() << file << ": ffprobe line not understood: " << line;
            return {};
        }
        packets.push_back(std::move(packet));
    }
    return packets;
}

std::vector<PeerPacket> PacketsOf(const std::vector<PeerPacket>& packets,
                                  const std::string& stream) {
    std::vector<PeerPacket> of;
    for (const PeerPacket& p : packets) {
        if (p.stream == stream) {
            of.push_back(p);
        }
    }
    return of;
}
