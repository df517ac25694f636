// The conformance fixture: one corpus file per test, made in the test's scratch directory.
#include "tests/conformance/conformance_fixture.h"

#include <fstream>

// Supplies the conformance tests with their corpus names and test names, the FLV tags of a file
// and the samples that the packets command prints for it.
std::vector<std::string> CorpusNames() {
    std::vector<std::string> names;
    for (const CorpusEntry& entry : Corpus()) {
        names.push_back(entry.name);
    }
    return names;
}

std::string CorpusTestName(const ::testing::TestParamInfo<std::string>& info) {
    // GoogleTest accepts only letters, digits and underscores here and needs each name once, so
    // the corpus stems must keep to that.
    return std::filesystem::path(info.param).stem().string();
}

std::vector<FlvTagSummary> Tags(const std::filesystem::path& file, std::uint64_t limit) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes;
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(file, error);
    if (error) {
        return {};
    }
    // A limit beyond the file's size, such as the default, gives the whole file.
    bytes.resize(static_cast<std::size_t>(std::min(size, limit)));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return WalkFlvTags(bytes);
}

std::vector<OurSample> ConformanceTest::Packets(const std::filesystem::path& file,
                                                const std::vector<std::string>& options) const {
    std::vector<std::string> args = {"packets", file.string(), "--format", "csv", "--hash"};
    args.insert(args.end(), options.begin(), options.end());
    const ProcessResult r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    // Output on stderr fails the test even when the command succeeds.
    EXPECT_EQ(r.err, "");
    return r.status == 0 ? ParsePacketsCsv(r.out) : std::vector<OurSample>{};
}
