// The stream part of extracted file names: today's names for the legacy pins, the track
// number for others, nothing from the metadata that could leave the directory, no two alike.
#include "tools/extract/output_names.h"

#include <gtest/gtest.h>

namespace {

TEST(OutputNamesTest, LabelsFromPinNames) {
    const struct {
        std::vector<std::string> pins;
        std::vector<std::string> labels;
    } cases[] = {
        {{"Video", "Audio"}, {"video", "audio"}},
        {{"Video", "Audio", "Audio 2", "Video 3"}, {"video", "audio", "audio-2", "video-3"}},
        {{"Audio 2 (English)"}, {"audio-2-english"}},
        {{"Audio 2 (../../etc/passwd)"}, {"audio-2-etc-passwd"}},
        {{"Audio 2 (x)", "Audio 2 [x]", "audio-2-x"}, {"audio-2-x", "audio-2-x-2", "audio-2-x-3"}},
        {{"", "//", "\xC3\xA9"}, {"stream", "stream-2", "stream-3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << &c - &cases[0]);
        EXPECT_EQ(StreamFileLabels(c.pins), c.labels);
    }
}

} // namespace
