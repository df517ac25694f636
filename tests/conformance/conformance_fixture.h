// The fixture of the conformance tests: one corpus file per test, made in the test's scratch
// directory, and the suite's view of the file, of FFmpeg's packets and of our samples.
#pragma once

#include "tests/conformance/corpus.h"
#include "tests/conformance/flv_tag_walk.h"
#include "tests/conformance/known_differences.h"
#include "tests/conformance/our_samples.h"
#include "tests/conformance/peer_packets.h"
#include "tests/tools/support/flvsplit_fixture.h"

#include <array>
#include <utility>

// FFmpeg's stream type and the pin that carries it.
inline constexpr std::array<std::pair<const char*, const char*>, 2> kStreams = {
    {{"video", "Video"}, {"audio", "Audio"}}};

std::vector<std::string> CorpusNames();
// A test name from a file name ("h264_aac.flv" gives "h264_aac").
std::string CorpusTestName(const ::testing::TestParamInfo<std::string>& info);

// The tags of an FLV file, read from its first `limit` bytes.
std::vector<FlvTagSummary> Tags(const std::filesystem::path& file,
                                std::uint64_t limit = UINT64_MAX);

class ConformanceTest : public FlvsplitTest, public ::testing::WithParamInterface<std::string> {
protected:
    const CorpusEntry& Entry() const { return CorpusFile(GetParam()); }
    MadeFile Make() const { return MakeCorpusFile(Entry(), Scratch("")); }
    bool Has(std::string_view stream, Difference kind) const {
        return HasDifference(GetParam(), stream, kind);
    }
    // `flvsplit packets FILE --format csv --hash` with `options`; fails the test unless it
    // succeeds.
    std::vector<OurSample> Packets(const std::filesystem::path& file,
                                   const std::vector<std::string>& options = {}) const;
};
