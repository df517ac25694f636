// Opus in Ogg, FLAC, AC-3 and E-AC-3: FFmpeg decodes what the writers make of an encoder's
// packets, behind the media types the enhanced builders give, to the encoder's audio.
#include "flv/enhanced_audio_media_type.h"
#include "flv/enhanced_flv_format.h"
#include "tests/tools/extract/encoder_round_trip.h"
#include "tests/tools/support/flvsplit_fixture.h"

#include <gtest/gtest.h>

namespace {

class AudioWriterTest : public FlvsplitTest {};

TEST_F(AudioWriterTest, FfmpegDecodesTheEncodersAudio) {
    const struct {
        const char* name;
        std::uint32_t fourcc;
        std::vector<std::string> codec;
        const char* extension;
        // Ogg has no end trimming to copy: the last packet decodes whole.
        bool lastFrameDiffers;
    } cases[] = {
        {"opus.ogg", kFourccOpus, {"-ac", "2", "-c:a", "libopus", "-f", "ogg"}, "opus", true},
        {"opus_mono.mkv",
         kFourccOpus,
         {"-ac", "1", "-c:a", "libopus", "-f", "matroska"},
         "opus",
         true},
        {"flac.flac", kFourccFlac, {"-ac", "2", "-c:a", "flac", "-f", "flac"}, "flac", false},
        {"ac3.ac3", kFourccAc3, {"-ac", "2", "-c:a", "ac3", "-f", "ac3"}, "ac3", false},
        {"eac3.eac3", kFourccEac3, {"-ac", "2", "-c:a", "eac3", "-f", "eac3"}, "eac3", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path source = GeneratedMedia(c.name, AudioRecipe(c.codec));
        const SourceStream stream = ReadSourceStream(source, Scratch(""));
        ASSERT_FALSE(stream.packets.empty());
        EnhancedAudioInput input;
        input.fourcc = c.fourcc;
        input.sequenceStart = stream.extradata;
        input.firstFrame = stream.packets.front().data;
        std::vector<CMediaType> types;
        ASSERT_EQ(BuildEnhancedAudioType(input, types), StreamVerdict::kOffered);
        const StreamPlan plan = PlanStream(types.front());
        EXPECT_EQ(plan.extension, c.extension);
        const std::filesystem::path out = Scratch(std::string("out.") + c.extension);
        std::string reason;
        ASSERT_TRUE(WriteExtracted(plan, stream.packets, out, reason)) << reason;
        ExpectSameFrames(source, out, "a", c.lastFrameDiffers);
    }
}

} // namespace
