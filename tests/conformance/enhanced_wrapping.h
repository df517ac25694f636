// Wrapping encoded streams into an enhanced FLV file, and what the splitter must deliver for
// it: each packet as it was encoded (size, MD5, key flag) at its presentation time, to the
// 100 ns unit where the enhanced header carries nanoseconds (TimestampOffsetNano) and to the
// millisecond in legacy tags.
#pragma once

#include "tests/conformance/enhanced_corpus.h"

#include <filesystem>

struct WrappedFile {
    flvtest::Bytes flv;
    std::map<std::string, std::vector<ExpectedSample>> expected; // by pin
};

// Encodes the entry's streams (once per run) and writes the file; fails the test when a
// stream cannot be made or read, or has a form its codec cannot take.
WrappedFile WrapEnhancedEntry(const EnhancedCorpusEntry& entry,
                              const std::filesystem::path& scratch);
