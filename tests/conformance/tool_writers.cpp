// Running the corpus's other writers and injectors.
#include "tests/conformance/tool_writers.h"

#include "tests/tools/support/flvsplit_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Args = std::vector<std::string>;

// Records a non-fatal failure, so the caller carries on and still returns a path, which may then
// name a file that was not made.
bool Succeeded(const ProcessResult& r, const std::string& what) {
    if (r.status != 0) {
        ADD_FAILURE() << what << " failed (" << r.status << "): " << r.err;
    }
    return r.status == 0;
}

// The recipe with the input entry's file in place of kInputFile.
Args Recipe(const CorpusEntry& entry, const std::filesystem::path& directory) {
    Args recipe = entry.recipe;
    if (entry.input.empty()) {
        return recipe;
    }
    // The input is itself a corpus entry, made first in the same directory; a stream-copy cut of
    // h264_bframes_aac.flv starts here.
    const std::string input = MakeCorpusFile(CorpusFile(entry.input), directory).flv.string();
    // Only an argument equal to kInputFile as a whole is replaced, not one that merely contains
    // it.
    std::replace(recipe.begin(), recipe.end(), std::string(kInputFile), input);
    return recipe;
}

// The writer's file: the entry's own, or the injector's source beside it.
std::filesystem::path Write(const CorpusEntry& entry, const std::filesystem::path& directory) {
    // An injector reads one file and writes another, so the names must differ:
    // gst_h264_aac_yamdi.flv is made from gst_h264_aac_yamdi_source.flv.
    const std::string name =
        entry.injector == Injector::kNone
            ? entry.name
            : std::filesystem::path(entry.name).stem().string() + "_source.flv";
    const Args recipe = Recipe(entry, directory);
    const std::filesystem::path file = directory / name;
    switch (entry.writer) {
    case Writer::kFfmpeg:
        return GeneratedMedia(name, recipe);
    case Writer::kFfmpegPipe: {
        Args args = {"-y"};
        args.insert(args.end(), recipe.begin(), recipe.end());
        // The output comes last, after the options that apply to it. A pipe has no extension to
        // tell the format, so the recipe must name it with -f.
        args.emplace_back("pipe:1");
        const ProcessResult r = RunFfmpeg("ffmpeg", args);
        if (Succeeded(r, "ffmpeg to a pipe for " + name)) {
            WriteFile(file, r.out);
        }
        return file;
    }
    case Writer::kGstreamer: {
        Args argv = {"gst-launch-1.0", "-q"};
        argv.insert(argv.end(), recipe.begin(), recipe.end());
        // The recipe ends with the muxer, so the sink links to it. Each word is its own argument,
        // the "!" included.
        argv.insert(argv.end(), {"!", "filesink", "location=" + file.string()});
        Succeeded(RunProcess(argv), "gst-launch-1.0 for " + name);
        return file;
    }
    }
    return file;
}

} // namespace

MadeFile MakeWithTools(const CorpusEntry& entry, const std::filesystem::path& directory) {
    const std::filesystem::path written = Write(entry, directory);
    const std::filesystem::path flv = directory / entry.name;
    switch (entry.injector) {
    case Injector::kNone:
        // Without an injector the written file is the result, at whatever path Write returned.
        return {written, written};
    case Injector::kYamdi:
        Succeeded(RunProcess({"yamdi", "-i", written.string(), "-o", flv.string()}),
                  "yamdi for " + entry.name);
        break;
    case Injector::kFlvmeta:
        Succeeded(RunProcess({"flvmeta", "--update", written.string(), flv.string()}),
                  "flvmeta for " + entry.name);
        break;
    }
    return {flv, flv};
}
