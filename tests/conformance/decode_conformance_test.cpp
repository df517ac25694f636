// Decoding identity: every stream flvsplit extracts, and the start-code samples the splitter
// delivers, decode with FFmpeg to the frames of the original.
#include "tests/conformance/conformance_fixture.h"
#include "tests/flv/flv_graph.h"
#include "tests/tools/support/decoded_frames.h"

#include <algorithm>

namespace {

// Checks that what flvsplit extracts, and what the splitter delivers in start-code form, decodes
// to the frames of the reference. The first suite runs extract on each corpus file, works out from
// FFmpeg's packet list and the known differences which streams must appear, and compares each
// written file in the way its format allows. The second plays a file in process, joins the video
// samples into one raw stream and decodes that. Both take the file and its reference from Make, so
// an FLV that FFmpeg cannot read is still judged against the elementary stream it was wrapped
// from.
constexpr std::string_view kRawSuffix = ".raw";

// The stream's packets one after the other, as FFmpeg hands them out: what flvsplit writes
// for a codec without an elementary stream format that FFmpeg could read back.
std::string PacketBytes(const std::filesystem::path& file, const char* stream,
                        const std::filesystem::path& out) {
    // Stream copy into the data muxer writes the packet payloads back to back, with no container
    // and no re-encoding.
    const ProcessResult r =
        RunFfmpeg("ffmpeg", {"-i", file.string(), "-map", std::string("0:") + stream, "-c", "copy",
                             "-f", "data", "-y", out.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    return ReadFile(out);
}

class DecodeConformanceExtractTest : public ConformanceTest {
protected:
    // Picks the strictest comparison the format allows: equal bytes for .raw files, one hash of
    // the whole decoded stream for repacketised audio, and otherwise a list with one hash per
    // frame.
    void ExpectSameDecoding(const MadeFile& made, const std::filesystem::path& extracted,
                            const char* ffmpegStream, std::string_view stream) const {
        if (extracted.string().ends_with(kRawSuffix)) {
            EXPECT_EQ(ReadFile(extracted),
                      PacketBytes(made.flv, ffmpegStream, Scratch("peer.raw")));
        } else if (Has(stream, Difference::kAudioRepacketised)) {
            EXPECT_EQ(DecodedStreamHash(extracted, ffmpegStream),
                      DecodedStreamHash(made.reference, ffmpegStream));
        } else {
            const std::vector<std::string> original =
                DecodedFrameHashes(made.reference, ffmpegStream);
            // Two empty lists would compare equal, so a reference that decodes to nothing has to
            // fail here.
            EXPECT_FALSE(original.empty());
            EXPECT_EQ(DecodedFrameHashes(extracted, ffmpegStream), original);
        }
    }
};

TEST_P(DecodeConformanceExtractTest, ExtractedStreamsDecodeToTheOriginalFrames) {
    const MadeFile made = Make();
    const std::vector<PeerPacket> peer = ProbePackets(made.flv);
    const std::filesystem::path out = Scratch("extracted");
    const ProcessResult r = Run({"extract", made.flv.string(), "-o", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string stem = made.flv.stem().string();
    for (const auto& [stream, pin] : kStreams) {
        SCOPED_TRACE(stream);
        // A file is due only when FFmpeg finds packets of the stream and the stream is not listed
        // as rejected.
        const bool delivered =
            !PacketsOf(peer, stream).empty() && !Has(stream, Difference::kStreamRejected);
        std::vector<std::filesystem::path> written;
        for (const auto& entry : std::filesystem::directory_iterator(out)) {
            // The extension is left open because it depends on the codec. For h264_aac.flv the
            // video prefix is "h264_aac.video.".
            if (entry.path().filename().string().starts_with(stem + "." + stream + ".")) {
                written.push_back(entry.path());
            }
        }
        // This must be an ASSERT, since front() below needs an element. It also catches a file
        // written for a stream that should have none.
        ASSERT_EQ(written.size(), delivered ? 1u : 0u);
        if (delivered) {
            ExpectSameDecoding(made, written.front(),
                               stream == std::string_view("video") ? "v" : "a", stream);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, DecodeConformanceExtractTest, ::testing::ValuesIn(CorpusNames()),
                         CorpusTestName);

// The files whose video the splitter can deliver in start-code form.
const std::vector<std::string> kStartCodeFiles = {
    "h264_aac.flv", "h264_bframes_aac.flv", "h264_negative_composition.flv",
    "hevc12.flv",   "hevc13.flv",           "hevc13_start_codes.flv",
};

std::string Concatenated(const ReceivedStream& stream) {
    std::string bytes;
    for (const ReceivedSample& s : stream.samples) {
        bytes.append(s.data.begin(), s.data.end());
    }
    return bytes;
}

class DecodeConformanceStartCodeTest : public ConformanceTest {
protected:
    // The video samples of a whole playback in process, with start-code output set or not.
    std::string DeliveredVideo(const MadeFile& made, bool startCodes) const {
        const std::string file = ReadFile(made.flv);
        FlvGraph::Options options;
        // The file name chooses which of the two options is set, so HEVC entries must begin with
        // "hevc".
        const bool hevc = GetParam().starts_with("hevc");
        (hevc ? options.hevcAnnexB : options.avcAnnexB) = startCodes ? 1 : 0;
        FlvGraph graph(flvtest::Bytes(file.begin(), file.end()), options);
        EXPECT_EQ(graph.Connect(), S_OK);
        EXPECT_TRUE(graph.PlayToEnd());
        return Concatenated(graph.Stream("Video"));
    }
};

TEST_P(DecodeConformanceStartCodeTest, DeliveredSamplesDecodeToTheOriginalFrames) {
    const MadeFile made = Make();
    const std::string delivered = DeliveredVideo(made, true);
    ASSERT_FALSE(delivered.empty());
    // Without start-code output the option must change nothing, so the bytes have to equal those
    // of a playback with it off. No decoding follows.
    if (Has("video", Difference::kNoStartCodeOutput)) {
        EXPECT_EQ(delivered, DeliveredVideo(made, false));
        return;
    }
    const bool hevc = GetParam().starts_with("hevc");
    const std::filesystem::path stream = Scratch(hevc ? "delivered.hevc" : "delivered.h264");
    WriteFile(stream, delivered);
    const std::vector<std::string> original = DecodedFrameHashes(made.reference, "v");
    EXPECT_FALSE(original.empty());
    // A raw stream has no container to name its codec, so the format is passed along.
    EXPECT_EQ(DecodedFrameHashes(stream, "v", hevc ? "hevc" : "h264"), original);
}

INSTANTIATE_TEST_SUITE_P(Corpus, DecodeConformanceStartCodeTest,
                         ::testing::ValuesIn(kStartCodeFiles), CorpusTestName);

} // namespace
