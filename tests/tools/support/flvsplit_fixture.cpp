// Running the built flvsplit as a user does, in a fresh directory with its own registry.
#include "tests/tools/support/flvsplit_fixture.h"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace {

// What FFmpeg makes, by name: lavfi sources, so nothing is read from outside.
const std::map<std::string, std::vector<std::string>> kMedia = {
    // H.264 with B-frames and AAC, no keyframe index: seeks scan the file.
    {"h264_aac.flv",
     {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=4", "-f", "lavfi", "-i",
      "sine=frequency=440:sample_rate=44100:duration=4", "-c:v", "libx264", "-g", "25", "-c:a",
      "aac", "-f", "flv"}},
    {"mp3.flv",
     {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-c:a", "libmp3lame",
      "-f", "flv"}},
    // FLV's PCM of platform byte order (SoundFormat 0), which FFmpeg writes for 8-bit.
    {"pcm_u8.flv",
     {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=2", "-c:a", "pcm_u8",
      "-ac", "1", "-f", "flv"}},
    // Little video and much audio: 16-bit PCM (SoundFormat 0 again; FFmpeg writes the
    // samples big-endian but reads them back as the platform's order).
    {"h264_pcm.flv",
     {"-f", "lavfi", "-i", "color=c=black:size=160x120:rate=25:duration=1", "-f", "lavfi", "-i",
      "sine=frequency=440:sample_rate=22050:duration=1", "-c:v", "libx264", "-c:a", "pcm_s16be",
      "-ac", "2", "-f", "flv"}},
    {"nellymoser_flv1.flv",
     {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-f", "lavfi", "-i",
      "sine=frequency=440:sample_rate=22050:duration=1", "-c:v", "flv", "-c:a", "nellymoser", "-ac",
      "1", "-f", "flv"}},
    {"layer2.mp2",
     {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-c:a", "mp2", "-b:a",
      "192k", "-ac", "2", "-f", "mp2"}},
    // HEVC without B-frames, as FFmpeg 5 cannot put it in FLV: the tests wrap it themselves.
    {"x265.hevc",
     {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-c:v", "libx265",
      "-x265-params", "bframes=0:keyint=10:log-level=error", "-f", "hevc"}},
};

class MediaDirectory {
public:
    ~MediaDirectory() {
        if (!path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
    std::filesystem::path Make(const std::string& name, const std::vector<std::string>& recipe) {
        std::lock_guard lock(mutex);
        if (path.empty()) {
            path = std::filesystem::temp_directory_path() /
                   ("vt_flvsplit_media_" + std::to_string(::getpid()));
            std::filesystem::create_directories(path);
        }
        const std::filesystem::path file = path / name;
        if (!std::filesystem::exists(file)) {
            std::vector<std::string> args = {"-y"};
            args.insert(args.end(), recipe.begin(), recipe.end());
            args.push_back(file.string());
            const ProcessResult made = RunFfmpeg("ffmpeg", args);
            if (made.status != 0) {
                std::filesystem::remove(file);
                ADD_FAILURE() << "ffmpeg cannot make " << name << ": " << made.err;
            }
        }
        return file;
    }

private:
    std::mutex mutex;
    std::filesystem::path path;
};

MediaDirectory media;

} // namespace

std::filesystem::path SampleFile() {
    return VT_SAMPLE_FILE;
}

std::filesystem::path ModuleFile() {
    return VT_MODULE_FILE;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::filesystem::path GeneratedMedia(const std::string& name) {
    return media.Make(name, kMedia.at(name));
}

std::filesystem::path GeneratedMedia(const std::string& name,
                                     const std::vector<std::string>& recipe) {
    return media.Make(name, recipe);
}

ProcessResult RunFfmpeg(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {program, "-v", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv);
}

void FlvsplitTest::SetUp() {
    char pattern[] = "/tmp/vt_flvsplit_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    directory = pattern;
    registryFile = directory / "registry.reg";
}

void FlvsplitTest::TearDown() {
    std::error_code ignored;
    std::filesystem::permissions(directory, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(directory, ignored);
}

ProcessResult FlvsplitTest::Run(const std::vector<std::string>& args,
                                const EnvironmentChanges& environment) const {
    std::vector<std::string> argv = {VT_FLVSPLIT_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    EnvironmentChanges changes = {{"VT_REGISTRY_FILE", registryFile.string()},
                                  {"VT_FLV_MODULE", std::nullopt}};
    changes.insert(changes.end(), environment.begin(), environment.end());
    ProcessResult result = RunProcess(argv, changes);
    // A sanitizer build of the program reports what it finds on stderr; whatever its exit
    // status, such a report is a failure.
    for (const char* report : {"Sanitizer", "runtime error:"}) {
        EXPECT_EQ(result.err.find(report), std::string::npos) << result.err;
    }
    return result;
}
