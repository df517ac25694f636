// The corpus of the hostile-file sweep: small, well-formed FLV files built in code, one for
// each kind of stream the splitter reads, that the sweep then cuts and corrupts.
#pragma once

#include "tests/support/byte_writer.h"

#include <string>
#include <vector>

namespace robustness {

using flvtest::Bytes;

// The names of the corpus files, in a fixed order.
std::vector<std::string> CorpusNames();
// The file of that name (empty for an unknown name).
Bytes CorpusFile(const std::string& name);

} // namespace robustness
