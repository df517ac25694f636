// FLV files of the shapes recordings and live encoders produce, for the seeds of the splitter
// targets: late streams, cut files, stream changes, timestamp restarts, concatenated files,
// and enhanced FLV tags (every FourCC, the multitrack forms, a ModEx chain), built by hand.
#pragma once

#include "tests/support/byte_writer.h"

#include <string>
#include <utility>
#include <vector>

using NamedFile = std::pair<std::string, flvtest::Bytes>;

std::vector<NamedFile> RecordingFiles();
std::vector<NamedFile> EnhancedFiles();
