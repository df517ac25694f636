// The conformance corpus: every file the suite compares with FFmpeg, made at test time from
// FFmpeg's lavfi sources and GStreamer's test sources, so that nothing large is kept in the
// repository.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// How a corpus file comes out of its FFmpeg recipe.
enum class Wrapping {
    kNone,                // FFmpeg writes the FLV itself
    kHevc12,              // FFmpeg writes HEVC; we put it in FLV under CodecID 12 ...
    kHevc13,              // ... or 13, with length-prefixed NAL units ...
    kHevc13StartCodes,    // ... or 13, with start codes in the payloads
    kMp2,                 // FFmpeg writes MPEG-1 Layer II frames; we put them in FLV
    kMp3At8k,             // FFmpeg writes 8 kHz MP3 frames; we put them in FLV (format 14)
    kNegativeComposition, // FFmpeg writes the FLV; we delay its decoding times (below)
};

// The program that writes the FLV from the recipe.
enum class Writer {
    kFfmpeg,     // FFmpeg to a file it can seek in
    kFfmpegPipe, // FFmpeg to a pipe, so that it cannot go back to fill in what it left open
    kGstreamer,  // gst-launch-1.0: the recipe is a pipeline that ends in GStreamer's flvmux
};

// A metadata injector run over the written file, as users run one to make a file seekable.
enum class Injector {
    kNone,
    kYamdi,   // yamdi -i SOURCE -o FILE
    kFlvmeta, // flvmeta --update SOURCE FILE
};

struct CorpusEntry {
    std::string name; // the FLV file's name
    // The writer's arguments before the output file; kInputFile stands for the file of the
    // corpus entry `input` (a cut reads one).
    std::vector<std::string> recipe;
    Wrapping wrapping = Wrapping::kNone;
    Writer writer = Writer::kFfmpeg;
    Injector injector = Injector::kNone;
    std::string input{};
};

inline constexpr std::string_view kInputFile = "{input}";

// The parts of a recipe one after the other.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts);

const std::vector<CorpusEntry>& Corpus();
const CorpusEntry& CorpusFile(std::string_view name);

struct MadeFile {
    std::filesystem::path flv;
    // What FFmpeg decodes as the original: the FLV, or the elementary stream we wrapped
    // when FFmpeg cannot read our FLV.
    std::filesystem::path reference;
};

// Makes the entry's file, wrapping it in `directory` where needed; fails the test when
// FFmpeg cannot make it.
MadeFile MakeCorpusFile(const CorpusEntry& entry, const std::filesystem::path& directory);
