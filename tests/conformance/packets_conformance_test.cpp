// Every corpus file: the samples flvsplit delivers are the packets ffprobe lists, stream by
// stream, apart from the known differences.
#include "tests/conformance/conformance_fixture.h"
#include "tests/conformance/known_differences.h"
#include "tests/conformance/packet_comparison.h"

#include <algorithm>

namespace {

// Makes each corpus file in turn, reads it once through ffprobe and once through flvsplit, and
// compares the two listings for each entry of kStreams. The tags walked from the same file supply
// the first timestamp, which the expected samples need to bring FFmpeg's times onto our time line.
// A second test, which plays nothing, checks the table of known differences itself, so that a
// misspelt file or stream name cannot leave an entry without effect.
class PacketsConformanceTest : public ConformanceTest {};

TEST_P(PacketsConformanceTest, SamplesAreFfmpegsPackets) {
    const MadeFile made = Make();
    const std::vector<PeerPacket> peer = ProbePackets(made.flv);
    ASSERT_FALSE(peer.empty());
    const std::vector<FlvTagSummary> tags = Tags(made.flv);
    const std::optional<std::uint32_t> first = FirstTimestamp(tags);
    ASSERT_TRUE(first);
    const std::vector<OurSample> ours = Packets(made.flv);
    for (const auto& [stream, pin] : kStreams) {
        SCOPED_TRACE(stream);
        const std::vector<PeerPacket> theirs = PacketsOf(peer, stream);
        const std::vector<OurSample> mine = SamplesOf(ours, pin);
        // A rejected stream must still be listed by FFmpeg, or the entry would excuse a stream
        // that neither side has. Nothing is left to compare after that.
        if (Has(stream, Difference::kStreamRejected)) {
            EXPECT_FALSE(theirs.empty()) << "FFmpeg lists no such stream";
            EXPECT_TRUE(mine.empty()) << "the stream was delivered";
            continue;
        }
        const PeerQuirks quirks{Has(stream, Difference::kPeerKeepsNalHeader),
                                Has(stream, Difference::kParameterSetsFirst)};
        ExpectSameSamples(mine, ExpectedSamples(theirs, tags, *first, quirks));
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, PacketsConformanceTest, ::testing::ValuesIn(CorpusNames()),
                         CorpusTestName);

TEST(PacketsConformanceKnownDifferencesTest, EachNamesACorpusFileAndGivesItsReason) {
    const std::vector<std::string> names = CorpusNames();
    for (const KnownDifference& d : KnownDifferences()) {
        EXPECT_NE(std::find(names.begin(), names.end(), d.file), names.end()) << d.file;
        EXPECT_TRUE(d.stream.empty() || d.stream == "video" || d.stream == "audio") << d.file;
        EXPECT_FALSE(d.reason.empty()) << d.file;
    }
}

} // namespace
