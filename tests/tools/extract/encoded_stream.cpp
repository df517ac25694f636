/*
 * Turns a media file back into packets by parsing ffprobe's text output, and runs such packets
 * through one extract writer into a new file. ReadEncodedStream walks the output line by line,
 * with a pointer to the buffer that hex dump lines currently fill. WriteExtracted takes the
 * packets in their stored order and commits the file after the writer has finished.
 * ExpectSameFrames then compares the hashes of the frames decoded from the source and from the
 * written file.
 */
#include "tests/tools/extract/encoded_stream.h"

#include "tests/tools/support/decoded_frames.h"
#include "tests/tools/support/flvsplit_fixture.h"
#include "tools/extract/elementary_stream_writer.h"

#include <cmath>

namespace {

constexpr std::size_t kDumpOffsetWidth = 10; // "00000010: "
// 8 * 4 digits and the 7 spaces between the groups make 39 columns, or 16 bytes a line; the text
// column after them must stay out, as its characters could pass for hex digits.
constexpr std::size_t kDumpHexWidth = 39;    // eight groups of four digits

// One line of ffprobe's hex dump, its bytes appended to `out`; false for another line.
bool AppendDumpLine(const std::string& line, flvtest::Bytes& out) {
    // The length test comes first, so index 8 exists when it is read. An empty line fails here
    // too.
    if (line.size() <= kDumpOffsetWidth || line[8] != ':') {
        return false;
    }
    std::string hex;
    for (const char c : line.substr(kDumpOffsetWidth, kDumpHexWidth)) {
        if (c != ' ') {
            hex += c;
        }
    }
    // Two digits make a byte: "0a1b" gives 0x0A, 0x1B. Writing the bound as i + 1 also copes with
    // an empty `hex`, where size() - 1 would wrap.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return true;
}

std::string ValueOf(const std::string& line, const std::string& key) {
    // Another key and an empty value both give an empty string, so callers treat them alike.
    // Matching the "=" too keeps "pts" from accepting a "pts_time=" line.
    return line.starts_with(key + "=") ? line.substr(key.size() + 1) : std::string();
}

std::vector<std::string> Recipe(const char* source, const std::vector<std::string>& codec) {
    std::vector<std::string> recipe = {"-f", "lavfi", "-i", source};
    recipe.insert(recipe.end(), codec.begin(), codec.end());
    return recipe;
}

} // namespace

std::vector<std::string> VideoRecipe(const std::vector<std::string>& codec) {
    return Recipe("testsrc=size=176x144:rate=25:duration=1", codec);
}

std::vector<std::string> AudioRecipe(const std::vector<std::string>& codec) {
    return Recipe("sine=frequency=440:sample_rate=48000:duration=1", codec);
}

EncodedStream ReadEncodedStream(const std::filesystem::path& file) {
    const ProcessResult r = RunFfmpeg("ffprobe", {"-show_streams", "-show_packets", "-show_data",
                                                  "-select_streams", "0", file.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EncodedStream stream;
    // Points into `stream`, at the extradata or the last packet's data. It is cleared before
    // emplace_back, which may move the packets and leave it dangling.
    flvtest::Bytes* dump = nullptr;
    for (const std::string& line : Lines(r.out)) {
        // A line that is no dump line ends the dump and falls through to the tests below, so a tag
        // or field right after the bytes is not lost.
        if (dump && AppendDumpLine(line, *dump)) {
            continue;
        }
        dump = nullptr;
        if (line == "[PACKET]") {
            stream.packets.emplace_back();
        } else if (line == "extradata=") {
            dump = &stream.extradata;
        } else if (line == "data=" && !stream.packets.empty()) {
            dump = &stream.packets.back().data;
        } else if (const std::string pts = ValueOf(line, "pts_time");
                   !pts.empty() && pts != "N/A" && !stream.packets.empty()) {
            // Seconds become 100 ns units: "0.040000" gives 400000. Rounding absorbs the
            // floating-point error that a cast would truncate; a packet with "N/A" keeps 0.
            stream.packets.back().pts = std::llround(std::stod(pts) * 1e7);
        } else if (const std::string flags = ValueOf(line, "flags");
                   !flags.empty() && !stream.packets.empty()) {
            stream.packets.back().key = flags.starts_with('K');
        }
    }
    EXPECT_FALSE(stream.packets.empty()) << file;
    return stream;
}

bool WriteExtracted(const StreamPlan& plan, const std::vector<EncodedPacket>& packets,
                    const std::filesystem::path& path, std::string& reason) {
    OutputFile file;
    if (!file.Create(path, reason)) {
        return false;
    }
    ElementaryStreamWriter writer(plan, file);
    if (!writer.Start()) {
        reason = "cannot start";
        return false;
    }
    for (const EncodedPacket& packet : packets) {
        writer.Sample(packet.data, packet.pts);
    }
    return writer.Finish(reason) && file.Commit(reason);
}

void ExpectSameFrames(const std::filesystem::path& source, const std::filesystem::path& written,
                      const char* stream, bool lastMayDiffer) {
    std::vector<std::string> expected = DecodedFrameHashes(source, stream);
    std::vector<std::string> got = DecodedFrameHashes(written, stream);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(got.size(), expected.size());
    if (lastMayDiffer) {
        expected.pop_back();
        got.pop_back();
    }
    EXPECT_EQ(got, expected);
}
