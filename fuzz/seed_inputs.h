// The seed inputs of the fuzz targets, made with the project's FLV and AMF0 writers: one
// small valid input per feature worth reaching (each codec, metadata with and without an
// index, untrustworthy PreviousTagSize fields, the private settings), from which the fuzzer
// mutates. fuzz_seeds writes them out for the fuzzer, and the regression test replays them,
// so that every build configuration runs each target over real files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct SeedInput {
    std::string_view target; // a name of kFuzzTargets
    std::string name;
    std::vector<std::uint8_t> bytes;
};

std::vector<SeedInput> MakeSeedInputs();
