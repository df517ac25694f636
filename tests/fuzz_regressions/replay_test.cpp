// Every input that once made a fuzz target crash, hang, leak or run out of memory is kept in
// fuzz/regressions/<target>/ and replayed here through the same entry function. A
// regression shows as a crash, a sanitizer report or a failed fuzz check of that function.
// The seed inputs are replayed too, so that the targets themselves run in every build
// configuration (the fuzzers run under AddressSanitizer only).
#include "fuzz/fuzz_targets.h"
#include "fuzz/seed_inputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

// Parameterised test names and failures name the target, not its bytes.
void PrintTo(const FuzzTarget& target, std::ostream* out) {
    *out << target.name;
}

namespace {

const std::filesystem::path kRegressions = VT_FUZZ_REGRESSIONS_DIR;

std::vector<std::uint8_t> ReadInput(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::filesystem::path> KeptInputs(std::string_view target) {
    std::vector<std::filesystem::path> inputs;
    const std::filesystem::path dir = kRegressions / std::string(target);
    if (std::filesystem::is_directory(dir)) {
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.is_regular_file()) {
                inputs.push_back(entry.path());
            }
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

class ReplayTest : public ::testing::TestWithParam<FuzzTarget> {};

TEST_P(ReplayTest, KeptInputsRunClean) {
    for (const auto& path : KeptInputs(GetParam().name)) {
        SCOPED_TRACE(path.string());
        const std::vector<std::uint8_t> input = ReadInput(path);
        EXPECT_EQ(GetParam().entry(input.data(), input.size()), 0);
    }
}

TEST_P(ReplayTest, SeedInputsRunClean) {
    int replayed = 0;
    for (const SeedInput& seed : MakeSeedInputs()) {
        if (seed.target != GetParam().name) {
            continue;
        }
        SCOPED_TRACE(seed.name);
        EXPECT_EQ(GetParam().entry(seed.bytes.data(), seed.bytes.size()), 0);
        ++replayed;
    }
    EXPECT_GT(replayed, 0) << "every target has seeds";
}

// Degenerate inputs every target must take: nothing, one byte, a short run of each byte.
TEST_P(ReplayTest, TinyInputsRunClean) {
    EXPECT_EQ(GetParam().entry(nullptr, 0), 0);
    for (int value : {0x00, 0x01, 0x7F, 0xFF}) {
        SCOPED_TRACE(::testing::Message() << value);
        const std::vector<std::uint8_t> input(8, static_cast<std::uint8_t>(value));
        for (std::size_t size = 1; size <= input.size(); ++size) {
            EXPECT_EQ(GetParam().entry(input.data(), size), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, ReplayTest, ::testing::ValuesIn(kFuzzTargets),
                         [](const auto& info) { return std::string(info.param.name); });

// A directory whose name is no target would never be replayed.
TEST(ReplayLayoutTest, EveryDirectoryNamesATarget) {
    if (!std::filesystem::is_directory(kRegressions)) {
        return;
    }
    for (const auto& entry : std::filesystem::directory_iterator(kRegressions)) {
        if (!entry.is_directory()) {
            continue;
        }
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(std::any_of(kFuzzTargets.begin(), kFuzzTargets.end(), [&](const FuzzTarget& t) {
            return t.name == name;
        })) << name;
    }
}

} // namespace
