// flvsplit extract: every written file decodes with FFmpeg to the frames of the original,
// and a failure leaves nothing behind.
#include "tests/tools/support/built_flv.h"
#include "tests/tools/support/decoded_frames.h"
#include "tests/tools/support/flvsplit_fixture.h"

#include "flv/flv_format.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <sstream>
#include <unistd.h>

namespace {

// What one stream of a file ("v" or "a") decodes to: the hash of each video frame in
// decoding order; for audio the hash of all samples, since containers cut audio into
// packets differently.
std::vector<std::string> FrameHashes(const std::filesystem::path& file, const char* stream) {
    if (std::string_view(stream) == "a") {
        return {DecodedStreamHash(file, stream)};
    }
    return DecodedFrameHashes(file, stream);
}

// FFmpeg reads the file to its end without one error.
void ExpectDecodes(const std::filesystem::path& file) {
    const ProcessResult r = RunFfmpeg("ffmpeg", {"-i", file.string(), "-f", "null", "-"});
    EXPECT_EQ(r.status, 0) << file;
    EXPECT_EQ(r.err, "") << file;
}

std::vector<std::string> DirectoryNames(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    if (!std::filesystem::exists(directory)) {
        return names;
    }
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct Output {
    std::string name;
    const char* stream; // FFmpeg's stream of the original to compare with, or null
};

class ExtractTest : public FlvsplitTest {
protected:
    // Extracts `file` into a fresh directory and checks the files written.
    void ExtractAndCompare(const std::filesystem::path& file, const std::vector<Output>& outputs,
                           const std::filesystem::path& reference = {}) {
        const std::filesystem::path out = Scratch("out_" + file.stem().string());
        const ProcessResult r = Run({"extract", file.string(), "-o", out.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::vector<std::string> expected;
        for (const Output& o : outputs) {
            expected.push_back(o.name);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(DirectoryNames(out), expected);
        for (const Output& o : outputs) {
            EXPECT_NE(r.out.find(o.name), std::string::npos) << r.out;
            if (!o.stream) {
                continue;
            }
            SCOPED_TRACE(o.name);
            ExpectDecodes(out / o.name);
            const std::vector<std::string> original =
                FrameHashes(reference.empty() ? file : reference, o.stream);
            EXPECT_FALSE(original.empty());
            EXPECT_EQ(FrameHashes(out / o.name, o.stream), original);
        }
    }
};

TEST_F(ExtractTest, TheSampleBecomesAnnexBAndAdts) {
    ExtractAndCompare(SampleFile(), {{"sample.video.h264", "v"}, {"sample.audio.aac", "a"}});
}

TEST_F(ExtractTest, FfmpegFilesOfEachCodecFfmpegWrites) {
    ExtractAndCompare(GeneratedMedia("h264_aac.flv"),
                      {{"h264_aac.video.h264", "v"}, {"h264_aac.audio.aac", "a"}});
    ExtractAndCompare(GeneratedMedia("mp3.flv"), {{"mp3.audio.mp3", "a"}});
    ExtractAndCompare(GeneratedMedia("pcm_u8.flv"), {{"pcm_u8.audio.wav", "a"}});
    ExtractAndCompare(GeneratedMedia("h264_pcm.flv"),
                      {{"h264_pcm.video.h264", "v"}, {"h264_pcm.audio.wav", "a"}});
}

TEST_F(ExtractTest, CodecsWithoutAnElementaryFormAreRawFramesOrFlv) {
    // Nellymoser, which FFmpeg reads only from FLV, goes back into an FLV of its own.
    const std::filesystem::path file = GeneratedMedia("nellymoser_flv1.flv");
    ExtractAndCompare(file,
                      {{"nellymoser_flv1.video.raw", nullptr}, {"nellymoser_flv1.audio.flv", "a"}});
    // Raw: exactly the payloads, one after the other.
    const ProcessResult packets = Run({"packets", file.string(), "--format", "csv"});
    ASSERT_EQ(packets.status, 0) << packets.err;
    std::map<std::string, std::uintmax_t> bytes;
    for (const std::string& line : Lines(packets.out)) {
        std::istringstream fields(line);
        std::string pin, start, stop, size;
        std::getline(fields, pin, ',');
        std::getline(fields, start, ',');
        std::getline(fields, stop, ',');
        std::getline(fields, size, ',');
        if (pin != "pin") {
            bytes[pin] += std::stoull(size);
        }
    }
    const std::filesystem::path out = Scratch("out_nellymoser_flv1");
    EXPECT_EQ(std::filesystem::file_size(out / "nellymoser_flv1.video.raw"), bytes["Video"]);
}

TEST_F(ExtractTest, HevcInEachFormTheSplitterTakes) {
    const std::filesystem::path source = GeneratedMedia("x265.hevc");
    const std::string annexB = ReadFile(source);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(annexB.data()),
                                              annexB.size());
    const struct {
        const char* name;
        std::uint8_t codecId;
        HevcPayload payload;
    } cases[] = {
        {"hevc12.flv", kFlvCodecHevc12, HevcPayload::kLengthPrefixed},
        {"hevc13.flv", kFlvCodecHevc13, HevcPayload::kLengthPrefixed},
        {"hevc13_start_codes.flv", kFlvCodecHevc13, HevcPayload::kStartCodes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const flvtest::Bytes flv = HevcFlv(bytes, c.codecId, c.payload);
        const std::filesystem::path file = Scratch(c.name);
        WriteFile(file, std::string(flv.begin(), flv.end()));
        const std::string stem = file.stem().string();
        ExtractAndCompare(file, {{stem + ".video.hevc", "v"}}, source);
    }
}

TEST_F(ExtractTest, MpegAudioOfOtherLayers) {
    const std::filesystem::path source = GeneratedMedia("layer2.mp2");
    const std::string frames = ReadFile(source);
    const flvtest::Bytes flv =
        Mp2Flv(std::span(reinterpret_cast<const std::uint8_t*>(frames.data()), frames.size()));
    ASSERT_FALSE(flv.empty());
    const std::filesystem::path file = Scratch("layer2.flv");
    WriteFile(file, std::string(flv.begin(), flv.end()));
    const ProcessResult info = Run({"info", file.string()});
    EXPECT_NE(info.out.find("MPEG audio layer II"), std::string::npos) << info.out;
    ExtractAndCompare(file, {{"layer2.audio.mp2", "a"}}, source);
}

TEST_F(ExtractTest, ARangeOfTheFile) {
    const std::filesystem::path out = Scratch("range");
    const ProcessResult r = Run(
        {"extract", SampleFile().string(), "-o", out.string(), "--start", "1", "--stop", "1.5"});
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectDecodes(out / "sample.video.h264");
    ExpectDecodes(out / "sample.audio.aac");
    const auto frames = FrameHashes(out / "sample.video.h264", "v");
    EXPECT_FALSE(frames.empty());
    EXPECT_LT(frames.size(), FrameHashes(SampleFile(), "v").size());
}

TEST_F(ExtractTest, FailuresLeaveNothingBehind) {
    // The output "directory" is a file.
    WriteFile(Scratch("file"), "x");
    EXPECT_FAILS_WITH(Run({"extract", SampleFile().string(), "-o", Scratch("file").string()}), 1,
                      Scratch("file").string());

    // A file with nothing to play is refused before anything is written.
    const std::string sample = ReadFile(SampleFile());
    WriteFile(Scratch("cut.flv"), sample.substr(0, 9 + 4 + 6));
    const std::filesystem::path out = Scratch("out");
    std::filesystem::create_directory(out);
    EXPECT_FAILS_WITH(Run({"extract", Scratch("cut.flv").string(), "-o", out.string()}), 1,
                      Scratch("cut.flv").string());
    EXPECT_TRUE(DirectoryNames(out).empty());

    // Writes that fail half-way, under a file size limit (its signal ignored, so that writes
    // fail instead of ending the process): 4 KiB stops both streams of the sample; 32 KiB
    // lets the small video of h264_pcm.flv through and stops its audio, which takes the
    // finished video file back.
    const auto limited = [&](const char* blocks, const std::filesystem::path& file) {
        const std::string command = std::string("trap '' XFSZ; ulimit -f ") + blocks +
                                    "; exec \"$0\" extract \"$1\" -o \"$2\"";
        return RunProcess({"sh", "-c", command, VT_FLVSPLIT_PROGRAM, file.string(), out.string()},
                          {{"VT_REGISTRY_FILE", RegistryFile().string()}});
    };
    const ProcessResult bothFail = limited("8", SampleFile());
    EXPECT_FAILS_WITH(bothFail, 1, (out / "sample.video.h264").string());
    EXPECT_NE(bothFail.err.find("cannot be written"), std::string::npos) << bothFail.err;
    EXPECT_TRUE(DirectoryNames(out).empty());
    const ProcessResult secondFails = limited("64", GeneratedMedia("h264_pcm.flv"));
    EXPECT_FAILS_WITH(secondFails, 1, (out / "h264_pcm.audio.wav").string());
    EXPECT_TRUE(DirectoryNames(out).empty());
}

TEST_F(ExtractTest, AnOutputDirectoryThatCannotBeWritten) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes in every directory";
    }
    const std::filesystem::path out = Scratch("locked");
    std::filesystem::create_directory(out);
    std::filesystem::permissions(out, std::filesystem::perms::owner_read |
                                          std::filesystem::perms::owner_exec);
    EXPECT_FAILS_WITH(Run({"extract", SampleFile().string(), "-o", out.string()}), 1, out.string());
    EXPECT_TRUE(DirectoryNames(out).empty());
}

} // namespace
