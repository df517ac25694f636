// What FFmpeg decodes a stream to, as MD5 hashes per frame.
#include "tests/tools/support/decoded_frames.h"

#include "tests/tools/support/flvsplit_fixture.h"

namespace {

// Runs ffmpeg on one stream of a file and keeps only the hash from each report line. The three
// public functions differ in the input options and hash format they pass here. The caller's
// options go before "-i", since ffmpeg applies options to the file that follows them.
std::vector<std::string> Decode(const std::filesystem::path& file, const char* stream,
                                std::vector<std::string> args, const char* output) {
    const std::vector<std::string> rest = {
        "-i", file.string(), "-map", std::string("0:") + stream, "-fps_mode", "passthrough",
        "-f", output,        "-"};
    args.insert(args.end(), rest.begin(), rest.end());
    const ProcessResult r = RunFfmpeg("ffmpeg", args);
    EXPECT_EQ(r.status, 0) << file << ": " << r.err;
    std::vector<std::string> hashes;
    for (const std::string& line : Lines(r.out)) {
        if (!line.starts_with("#")) {
            // Cuts after the last comma or equals sign: "MD5=ab12" gives "ab12", while a framemd5
            // row keeps the space before its hash.
            hashes.push_back(line.substr(line.find_last_of(",=") + 1));
        }
    }
    return hashes;
}

} // namespace

std::vector<std::string> DecodedFrameHashes(const std::filesystem::path& file, const char* stream,
                                            const std::string& format) {
    return Decode(file, stream,
                  format.empty() ? std::vector<std::string>{}
                                 : std::vector<std::string>{"-f", format},
                  "framemd5");
}

std::vector<std::string> UntrimmedFrameHashes(const std::filesystem::path& file,
                                              const char* stream) {
    return Decode(file, stream, {"-ignore_editlist", "1"}, "framemd5");
}

std::string DecodedStreamHash(const std::filesystem::path& file, const char* stream) {
    const std::vector<std::string> hash = Decode(file, stream, {}, "md5");
    // Any count but one gives an empty string.
    return hash.size() == 1 ? hash.front() : std::string();
}
