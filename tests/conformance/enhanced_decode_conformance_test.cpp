// Enhanced FLV from real encoders, extracted: every track flvsplit writes decodes with FFmpeg
// to the frames of the stream it was made from.
#include "flv/enhanced_flv_format.h"
#include "tests/conformance/enhanced_wrapping.h"
#include "tests/tools/support/decoded_frames.h"
#include "tests/tools/support/flvsplit_fixture.h"

namespace {

// The label extract gives the pin's file ("Audio 2 (Commentary)" -> "audio-2-commentary").
std::string FileLabel(const std::string& pin) {
    std::string label;
    bool gap = false;
    for (const char c : pin) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            if (gap && !label.empty()) {
                label += '-';
            }
            label += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            gap = false;
        } else {
            gap = true;
        }
    }
    return label;
}

std::filesystem::path Extracted(const std::filesystem::path& directory, const std::string& prefix) {
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (entry.path().filename().string().starts_with(prefix)) {
            return entry.path();
        }
    }
    return {};
}

class EnhancedDecodeConformanceTest : public FlvsplitTest,
                                      public ::testing::WithParamInterface<std::string> {};

TEST_P(EnhancedDecodeConformanceTest, ExtractedTracksDecodeToTheSourceFrames) {
    const EnhancedCorpusEntry& entry = EnhancedCorpusFile(GetParam());
    const WrappedFile made = WrapEnhancedEntry(entry, Scratch(""));
    const std::filesystem::path flv = Scratch(GetParam());
    WriteFile(flv, std::string(made.flv.begin(), made.flv.end()));
    const std::filesystem::path out = Scratch("extracted");
    const ProcessResult r = Run({"extract", flv.string(), "-o", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const TrackRecipe& track : entry.tracks) {
        SCOPED_TRACE(track.pin);
        const std::filesystem::path file =
            Extracted(out, flv.stem().string() + "." + FileLabel(track.pin) + ".");
        ASSERT_FALSE(file.empty()) << "nothing extracted";
        if (track.segments.size() != 1) {
            continue; // a change of codec: no one source to compare with
        }
        const TrackSegment& segment = track.segments.front();
        const char* stream = track.kind == kFlvTagVideo ? "v" : "a";
        const std::filesystem::path original = GeneratedMedia(segment.source, segment.recipe);
        // ADTS, AC-3 and MP3 files cannot trim the encoder delay that an MP4 edit list
        // trims; Ogg Opus can (pre-skip), and video has none.
        const bool untrimmed = track.kind == kFlvTagAudio && segment.fourcc != kFourccOpus &&
                               segment.source.ends_with(".mp4");
        const std::vector<std::string> source = untrimmed ? UntrimmedFrameHashes(original, stream)
                                                          : DecodedFrameHashes(original, stream);
        EXPECT_FALSE(source.empty());
        EXPECT_EQ(DecodedFrameHashes(file, stream), source) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(EnhancedCorpus, EnhancedDecodeConformanceTest,
                         ::testing::ValuesIn(EnhancedCorpusNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return std::filesystem::path(info.param).stem().string();
                         });

} // namespace
