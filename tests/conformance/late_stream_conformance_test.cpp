// Streams that begin seconds after the other, as FFmpeg writes them with -itsoffset and as a
// server records a publisher whose audio starts late: the streams flvsplit offers are those
// ffprobe lists, and each begins with FFmpeg's first packet of it.
#include "flv/flv_format.h"
#include "tests/conformance/conformance_fixture.h"
#include "tests/conformance/flv_tag_walk.h"
#include "tests/support/byte_writer.h"

#include <algorithm>
#include <fstream>
#include <set>

namespace {

// Eight seconds at 25 frames a second, 200 pictures, so the stream that starts at 5 s overlaps the
// other for about three seconds.
const std::vector<std::string> kVideo = {"-f", "lavfi", "-i",
                                         "testsrc=size=160x120:rate=25:duration=8"};
const std::vector<std::string> kAudio = {"-f", "lavfi", "-i",
                                         "sine=frequency=440:sample_rate=44100:duration=8"};
// FFmpeg applies this option to the next input on the command line, so its position in the recipe
// decides which stream is late.
const std::vector<std::string> kLate = {"-itsoffset", "5"};
// The maps take video from input 0 and audio from input 1, so a recipe must name the inputs in
// that order. A group of 25 pictures gives a key frame at least every second, and without B-frames
// decode order is presentation order.
const std::vector<std::string> kCodecs = {"-map", "0:v", "-map", "1:a", "-c:v", "libx264",
                                          "-g",   "25",  "-bf",  "0",   "-c:a", "aac"};

// Only the place of the offset differs between the two forms. With late audio the arguments run
// video input, offset, audio input, codecs; with late video the offset comes first. The input
// order stays the same, as kCodecs needs.
std::vector<std::string> Recipe(bool audioLate) {
    std::vector<std::string> recipe;
    if (!audioLate) {
        recipe.insert(recipe.end(), kLate.begin(), kLate.end());
    }
    recipe.insert(recipe.end(), kVideo.begin(), kVideo.end());
    if (audioLate) {
        recipe.insert(recipe.end(), kLate.begin(), kLate.end());
    }
    recipe.insert(recipe.end(), kAudio.begin(), kAudio.end());
    recipe.insert(recipe.end(), kCodecs.begin(), kCodecs.end());
    return recipe;
}

// The file with its AAC sequence header moved to just before the first AAC frame, at that
// frame's time: a server's recording of a publisher whose audio starts late. Each tag moves
// with the PreviousTagSize that follows it, which names that tag.
flvtest::Bytes WithAudioHeaderLate(const std::string& bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::vector<FlvTagSummary> tags = WalkFlvTags({data, bytes.size()});
    // An empty tag has a codec byte of 0, which is not AAC, so it can match neither packet type.
    const auto isAudio = [](const FlvTagSummary& t, std::uint8_t packetType) {
        return t.type == kFlvTagAudio && t.codecByte >> 4 == kFlvSoundAac &&
               t.packetType == packetType;
    };
    const auto header = std::find_if(tags.begin(), tags.end(), [&](const FlvTagSummary& t) {
        return isAudio(t, kFlvAacSequenceHeader);
    });
    const auto frame = std::find_if(tags.begin(), tags.end(),
                                    [&](const FlvTagSummary& t) { return isAudio(t, kFlvAacRaw); });
    // An empty result means that there was no header or no frame to move; the caller must check
    // for it before using the bytes.
    if (tags.empty() || header == tags.end() || frame == tags.end()) {
        return {};
    }
    // One unit is the 11-byte tag header, the data and the 4-byte size after it, so a tag with 7
    // data bytes takes 22 bytes. Moving whole units keeps every PreviousTagSize right without
    // recalculating any.
    const auto unit = [&](const FlvTagSummary& t) {
        const auto* begin = data + t.tagStart;
        return flvtest::Bytes(begin,
                              begin + kFlvTagHeaderSize + t.dataSize + kFlvPreviousTagSizeBytes);
    };
    // Everything before the first tag, which is the file header and the first PreviousTagSize, is
    // kept as it is.
    flvtest::Bytes out(data, data + tags.front().tagStart);
    for (const FlvTagSummary& t : tags) {
        // Compares addresses, not contents, so exactly one tag matches even if others look the
        // same. This works because `header` and `frame` point into the vector being walked.
        if (&t == &*frame) {
            flvtest::Bytes moved = unit(*header);
            // The time is stored as bits 16 to 23, 8 to 15 and 0 to 7, with the top byte last:
            // 5000 ms (0x1388) becomes 00 13 88 00.
            moved[4] = static_cast<std::uint8_t>(t.timeMs >> 16);
            moved[5] = static_cast<std::uint8_t>(t.timeMs >> 8);
            moved[6] = static_cast<std::uint8_t>(t.timeMs);
            moved[7] = static_cast<std::uint8_t>(t.timeMs >> 24);
            out.insert(out.end(), moved.begin(), moved.end());
        }
        // The header is skipped at its old place, since it has been or will be written in front of
        // the frame. All other tags, the frame included, are copied in order.
        if (&t != &*header) {
            const flvtest::Bytes u = unit(t);
            out.insert(out.end(), u.begin(), u.end());
        }
    }
    return out;
}

// Compares what flvsplit delivers with ffprobe's packets for one file. Both tests end in this
// check, so a generated file and a rewritten one meet the same conditions.
class LateStreamConformanceTest : public FlvsplitTest {
protected:
    // ffprobe's streams and flvsplit's pins agree, and each pin's first sample is FFmpeg's
    // first packet of the stream.
    void ExpectLikeFfmpeg(const std::filesystem::path& flv) {
        const std::vector<PeerPacket> peer = ProbePackets(flv);
        const ProcessResult r = Run({"packets", flv.string(), "--format", "csv", "--hash"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<OurSample> ours = ParsePacketsCsv(r.out);
        std::set<std::string> theirStreams;
        for (const PeerPacket& p : peer) {
            theirStreams.insert(p.stream);
        }
        std::set<std::string> ourStreams;
        for (const auto& [stream, pin] : kStreams) {
            SCOPED_TRACE(stream);
            const std::vector<PeerPacket> theirs = PacketsOf(peer, stream);
            const std::vector<OurSample> mine = SamplesOf(ours, pin);
            // A pin counts as offered only if it delivered at least one sample.
            if (!mine.empty()) {
                ourStreams.insert(stream);
            }
            // front() needs a non-empty list. A stream missing on either side is not lost here,
            // because the set comparisons after the loop report it.
            if (theirs.empty() || mine.empty()) {
                continue;
            }
            EXPECT_EQ(mine.size(), theirs.size());
            EXPECT_EQ(mine.front().size, theirs.front().size);
            EXPECT_EQ(mine.front().md5, theirs.front().md5);
        }
        // Comparing only with ffprobe's set would also pass if both sides lacked the same stream,
        // so the two expected names are checked as well.
        EXPECT_EQ(ourStreams, (std::set<std::string>{"audio", "video"}));
        EXPECT_EQ(ourStreams, theirStreams);
    }
};

TEST_F(LateStreamConformanceTest, FfmpegsLateStreamsArePlayed) {
    for (const bool audioLate : {true, false}) {
        SCOPED_TRACE(audioLate ? "audio late" : "video late");
        const std::string name = audioLate ? "late_audio.flv" : "late_video.flv";
        ExpectLikeFfmpeg(GeneratedMedia(name, Recipe(audioLate)));
    }
}

TEST_F(LateStreamConformanceTest, AnAudioSequenceHeaderRecordedLateGivesAnAudioPin) {
    // Uses the same name and recipe as the late-audio case above.
    const std::filesystem::path made = GeneratedMedia("late_audio.flv", Recipe(true));
    const flvtest::Bytes moved = WithAudioHeaderLate(ReadFile(made));
    ASSERT_FALSE(moved.empty());
    const std::vector<FlvTagSummary> tags = WalkFlvTags(moved);
    // Finds the first audio tag of any kind, so the checks below also show that no other audio tag
    // was left in front of the moved header.
    const auto header = std::find_if(tags.begin(), tags.end(),
                                     [](const FlvTagSummary& t) { return t.type == kFlvTagAudio; });
    ASSERT_NE(header, tags.end());
    // The distance is the number of tags in front of the header. It must exceed the discovery
    // limit, or the test would pass without covering a header that comes after that many tags.
    EXPECT_GT(header - tags.begin(), std::ptrdiff_t{kFlvDiscoveryTagLimit});
    EXPECT_EQ(header->packetType, kFlvAacSequenceHeader);
    const std::filesystem::path flv = Scratch("late_audio_header.flv");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // flvsplit and ffprobe open it.
    std::ofstream(flv, std::ios::binary)
        .write(reinterpret_cast<const char*>(moved.data()),
               static_cast<std::streamsize>(moved.size()));
    ExpectLikeFfmpeg(flv);
}

} // namespace
