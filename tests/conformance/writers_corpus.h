// The corpus files of writers nobody here wrote, as users have them: GStreamer's flvmux,
// FFmpeg to a pipe, with a stream starting late and cut with stream copy, and yamdi's and
// flvmeta's metadata injected over FFmpeg's and GStreamer's files.
#pragma once

#include "tests/conformance/corpus.h"

std::vector<CorpusEntry> WritersCorpus();
