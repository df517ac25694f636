// The hostile forms of a well-formed FLV file that the sweep feeds to the splitter: cut at
// many offsets (in the header, in tag headers, in codec headers, in script data), bytes
// flipped one at a time or at random, PreviousTagSize fields pointing anywhere, DataSize
// fields pointing past the end, timestamps that jump, wrap and go backwards, tag types and
// DataOffset changed. Random choices come from a seed, so every case can be replayed.
#pragma once

#include "tests/support/byte_writer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace robustness {

using flvtest::Bytes;

struct Mutation {
    std::string description; // enough to rebuild the case: kind, offsets, values, seed
    std::function<void(Bytes&)> apply;
};

// The start of each record of a well-formed file (the offset of its PreviousTagSize field),
// in file order; the trailing PreviousTagSize after the last tag starts none.
std::vector<std::size_t> RecordStarts(const Bytes& file);

// Every mutation of `file` the sweep tries, in a fixed order for a given seed.
std::vector<Mutation> HostileMutations(const Bytes& file, std::uint32_t seed);

} // namespace robustness
