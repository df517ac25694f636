// Enhanced FLV from real encoders: the samples of every pin are the packets FFmpeg encoded,
// with their sizes, hashes, key flags and times to the 100 ns unit.
#include "tests/conformance/enhanced_wrapping.h"
#include "tests/conformance/our_samples.h"
#include "tests/tools/support/flvsplit_fixture.h"

#include <set>

namespace {

// Wraps each enhanced corpus entry into an FLV file, runs the packets command on it and compares
// the listed samples, pin by pin, with those the wrapper recorded while it built the file. Write
// stores the wrapped bytes under the entry's name and Packets parses the CSV listing. The pins are
// checked in both directions: each expected one must have samples, and no other may appear.
class EnhancedPacketsConformanceTest : public FlvsplitTest,
                                       public ::testing::WithParamInterface<std::string> {
protected:
    std::filesystem::path Write(const WrappedFile& made) const {
        const std::filesystem::path flv = Scratch(GetParam());
        WriteFile(flv, std::string(made.flv.begin(), made.flv.end()));
        return flv;
    }
    std::vector<OurSample> Packets(const std::filesystem::path& flv) const {
        const ProcessResult r = Run({"packets", flv.string(), "--format", "csv", "--hash"});
        EXPECT_EQ(r.status, 0) << r.err;
        // Anything on the error stream fails the test, even when the command succeeds.
        EXPECT_EQ(r.err, "");
        return r.status == 0 ? ParsePacketsCsv(r.out) : std::vector<OurSample>{};
    }
};

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
    return std::filesystem::path(info.param).stem().string();
}

TEST_P(EnhancedPacketsConformanceTest, SamplesAreTheEncodedPackets) {
    const WrappedFile made = WrapEnhancedEntry(EnhancedCorpusFile(GetParam()), Scratch(""));
    ASSERT_FALSE(made.expected.empty());
    const std::vector<OurSample> ours = Packets(Write(made));
    std::set<std::string> pins;
    for (const OurSample& s : ours) {
        pins.insert(s.pin);
    }
    for (const auto& [pin, expected] : made.expected) {
        SCOPED_TRACE(pin);
        // Each pin found is struck off the set, so whatever remains after the loop belongs to no
        // track.
        EXPECT_EQ(pins.erase(pin), 1u) << "no samples on the pin";
        ExpectSameSamples(SamplesOf(ours, pin), expected);
    }
    // The message is evaluated only on failure, when the set has an element for begin() to point
    // to.
    EXPECT_TRUE(pins.empty()) << "samples on a pin of no track: " << *pins.begin();
}

INSTANTIATE_TEST_SUITE_P(EnhancedCorpus, EnhancedPacketsConformanceTest,
                         ::testing::ValuesIn(EnhancedCorpusNames()), TestName);

} // namespace
