// The conformance corpus: every file the suite compares with FFmpeg, made at test time from
// FFmpeg's lavfi sources, so that nothing large is kept in the repository.
#pragma once

#include <filesystem>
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

struct CorpusEntry {
    std::string name;                // the FLV file's name
    std::vector<std::string> recipe; // FFmpeg's arguments before the output file
    Wrapping wrapping = Wrapping::kNone;
};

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
