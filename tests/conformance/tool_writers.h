// Making a corpus file with the writers other than FFmpeg writing to a file: FFmpeg to a pipe,
// GStreamer's flvmux, and the metadata injectors yamdi and flvmeta over what those wrote.
#pragma once

#include "tests/conformance/corpus.h"

// Makes the entry's file in `directory` with its writer and injector; fails the test when a
// tool cannot make it. The entry's wrapping must be Wrapping::kNone.
MadeFile MakeWithTools(const CorpusEntry& entry, const std::filesystem::path& directory);
