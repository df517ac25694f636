// Mid-stream sequence-header changes: two FFmpeg encodes spliced with both sequence headers
// give the next sample the new media type, in-band parameter sets in start-code form, and
// extracted streams that decode as FFmpeg decodes the FLV; repeated headers change nothing.
#include "tests/conformance/conformance_fixture.h"
#include "tests/flv/flv_graph.h"
#include "tests/support/flv_builder.h"
#include "tests/tools/support/decoded_frames.h"

#include "platform/sdk/formats.h"
#include "platform/sdk/media_guids.h"

#include <algorithm>
#include <cstring>

namespace {

// Splices two one-second encodes that differ in picture size and sample rate, and checks how the
// change of configuration reaches the sinks. SpliceFiles joins their tags in memory and notes
// where the second part begins, both as a time and as a sample index. The tests then play the
// result through FlvGraph, or write it out for the extract command, and look at that place. The
// index counts one sample for each media tag, so it fits length-prefixed output only; the
// start-code test finds the picture by its time.
std::vector<std::string> Encode(const char* size, const char* sampleRate) {
    // Without B-frames a picture's tag time is also its presentation time, which SpliceFiles
    // relies on when it takes firstNewPicture from the tag alone. The picture rate of 25 also
    // fixes the 40 ms step between the parts and the frame count expected after extraction.
    return {"-f",   "lavfi",
            "-i",   std::string("testsrc=size=") + size + ":rate=25:duration=1",
            "-f",   "lavfi",
            "-i",   std::string("sine=frequency=440:sample_rate=") + sampleRate + ":duration=1",
            "-c:v", "libx264",
            "-g",   "10",
            "-bf",  "0",
            "-c:a", "aac",
            "-f",   "flv"};
}

flvtest::Bytes Bytes(const std::filesystem::path& file) {
    const std::string text = ReadFile(file);
    return {text.begin(), text.end()};
}

// The result is a view into `file`, so the file's bytes must outlive it.
std::span<const std::uint8_t> TagData(const flvtest::Bytes& file, const FlvTagSummary& tag) {
    return std::span(file).subspan(tag.tagStart + kFlvTagHeaderSize, tag.dataSize);
}

// AVC and AAC tags both use packet type 0 for the sequence header and 1 for coded media. AVC's
// type 2, the end of a sequence, is neither: such a tag is copied into the splice but not counted
// as a sample.
bool IsSequenceHeader(const FlvTagSummary& tag) {
    return tag.type != kFlvTagScript && tag.packetType == 0;
}

bool IsMedia(const FlvTagSummary& tag, std::uint8_t type) {
    return tag.type == type && tag.packetType == 1;
}

// What the splice is made of, and where the second part begins.
struct Splice {
    flvtest::Bytes file;
    std::uint32_t changeMs = 0;
    REFERENCE_TIME firstNewPicture = 0; // the sample time of the second part's first picture
    std::size_t firstVideo = 0;         // of the second part, in length-prefixed samples
    std::size_t firstAudio = 0;
    // Both configurations are stored without their tag's leading bytes, and stay empty when the
    // second part's headers are left out.
    flvtest::Bytes secondAvcRecord;
    flvtest::Bytes secondAudioConfig;
};

// `first` then `second` moved behind it, as a live server records an encoder restart; the
// second part's sequence headers are kept when asked.
Splice SpliceFiles(const flvtest::Bytes& first, const flvtest::Bytes& second,
                   bool secondHeaders = true) {
    Splice s;
    flvtest::FlvBuilder out;
    std::uint32_t last = 0;
    for (const FlvTagSummary& tag : WalkFlvTags(first)) {
        // The first part's metadata would tell the duration of that part alone.
        if (tag.type == kFlvTagScript) {
            continue;
        }
        out.Tag(tag.type, tag.timeMs, TagData(first, tag));
        last = std::max(last, tag.timeMs);
        s.firstVideo += IsMedia(tag, kFlvTagVideo) ? 1 : 0;
        s.firstAudio += IsMedia(tag, kFlvTagAudio) ? 1 : 0;
    }
    // One picture interval at 25 pictures a second after the latest tag of either stream: a last
    // tag at 1000 ms puts the second part's zero at 1040 ms.
    s.changeMs = last + 40;
    for (const FlvTagSummary& tag : WalkFlvTags(second)) {
        if (tag.type == kFlvTagScript || (IsSequenceHeader(tag) && !secondHeaders)) {
            continue;
        }
        const auto data = TagData(second, tag);
        // Zero can mean "not found yet" because changeMs is at least 40, so a time that has been
        // set is never zero.
        if (IsMedia(tag, kFlvTagVideo) && s.firstNewPicture == 0) {
            s.firstNewPicture = s.changeMs + tag.timeMs;
        }
        if (IsSequenceHeader(tag)) {
            auto& kept = tag.type == kFlvTagVideo ? s.secondAvcRecord : s.secondAudioConfig;
            // Five bytes precede the AVC record: frame type with codec, packet type and a
            // three-byte composition time. An AAC tag has two, the sound format and the packet
            // type.
            kept.assign(data.begin() + (tag.type == kFlvTagVideo ? 5 : 2), data.end());
        }
        out.Tag(tag.type, s.changeMs + tag.timeMs, data);
    }
    s.file = out.Build();
    const auto origin = FirstTimestamp(WalkFlvTags(s.file)).value_or(0);
    // Until here the value is a tag time in milliseconds. Sample times count from the first
    // timestamp in units of 100 ns, so 1040 ms with an origin of 0 becomes 10,400,000.
    s.firstNewPicture = (s.firstNewPicture - origin) * 10'000;
    return s;
}

// The SPS and PPS of an AVCDecoderConfigurationRecord.
std::vector<flvtest::Bytes> RecordUnits(const flvtest::Bytes& record) {
    std::vector<flvtest::Bytes> units;
    // The first five bytes are version, profile, compatibility, level and the NAL length size. The
    // SPS count comes next, in the low five bits of its byte; the PPS count after the SPS list
    // takes a whole byte.
    std::size_t at = 5;
    for (int list = 0; list < 2 && at < record.size(); ++list) {
        const int count = list == 0 ? record[at] & 0x1F : record[at];
        ++at;
        for (int i = 0; i < count && at + 2 <= record.size(); ++i) {
            // Each unit is preceded by its size as two bytes, high byte first: 0x01 0x02 means 258
            // bytes.
            const std::size_t size = record[at] << 8 | record[at + 1];
            at += 2;
            units.emplace_back(record.begin() + at, record.begin() + at + size);
            at += size;
        }
    }
    return units;
}

bool Contains(std::span<const BYTE> haystack, std::span<const std::uint8_t> needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

std::span<const BYTE> FormatBlock(const CMediaType& type) {
    return {type.pbFormat, type.cbFormat};
}

std::span<const BYTE> SequenceHeader(const CMediaType& type) {
    // MPEG2VIDEOINFO ends in a one-element array that only marks where the variable-length header
    // starts. The offset of that member is therefore used, since sizeof would skip the header's
    // first bytes.
    const auto info = FormatOfBlock<MPEG2VIDEOINFO>(type);
    return FormatBlock(type).subspan(offsetof(MPEG2VIDEOINFO, dwSequenceHeader),
                                     info.cbSequenceHeader);
}

// Looks at the parameter sets alone, so types that differ elsewhere still count as the same.
bool SameSequenceHeader(const CMediaType& a, const CMediaType& b) {
    return std::ranges::equal(SequenceHeader(a), SequenceHeader(b));
}

// A media type attached to a sample is how DirectShow announces a format change, so this counts
// the announced changes.
std::size_t CarryingType(const ReceivedStream& stream) {
    return static_cast<std::size_t>(std::ranges::count_if(
        stream.samples, [](const auto& s) { return s.mediaType.has_value(); }));
}

std::vector<flvtest::Bytes> Payloads(const ReceivedStream& stream) {
    std::vector<flvtest::Bytes> out;
    for (const ReceivedSample& s : stream.samples) {
        out.push_back(s.data);
    }
    return out;
}

class StreamChangeTest : public FlvsplitTest {
protected:
    void SetUp() override {
        FlvsplitTest::SetUp();
        small = Bytes(GeneratedMedia("change_160x120_44100.flv", Encode("160x120", "44100")));
        large = Bytes(GeneratedMedia("change_320x240_22050.flv", Encode("320x240", "22050")));
    }

    // Plays `file` to its end; the video and audio streams as the sinks received them.
    static std::pair<ReceivedStream, ReceivedStream> Play(const flvtest::Bytes& file,
                                                          const FlvGraph::Options& options = {}) {
        FlvGraph graph(file, options);
        // Non-fatal checks, because the ASSERT macros need a function that returns void. After a
        // failed connection the playback is still tried.
        EXPECT_EQ(graph.Connect(), S_OK);
        EXPECT_TRUE(graph.PlayToEnd());
        return {graph.Stream("Video"), graph.Stream("Audio")};
    }

    flvtest::Bytes small;
    flvtest::Bytes large;
};

TEST_F(StreamChangeTest, TheSampleAfterAChangeCarriesTheNewTypeAndThePinTakesIt) {
    const Splice splice = SpliceFiles(small, large);
    FlvGraph graph(splice.file);
    ASSERT_EQ(graph.Connect(), S_OK);
    ASSERT_TRUE(graph.PlayToEnd());
    const ReceivedStream video = graph.Stream("Video");
    const ReceivedStream audio = graph.Stream("Audio");
    // Fatal, because the samples at these indexes are read below. With firstVideo samples before
    // the change, index firstVideo is the first picture after it.
    ASSERT_GT(video.samples.size(), splice.firstVideo);
    ASSERT_GT(audio.samples.size(), splice.firstAudio);
    EXPECT_EQ(CarryingType(video), 1u);
    EXPECT_EQ(CarryingType(audio), 1u);

    const ReceivedSample& picture = video.samples[splice.firstVideo];
    ASSERT_TRUE(picture.mediaType);
    EXPECT_TRUE(picture.syncPoint);
    EXPECT_EQ(picture.start, splice.firstNewPicture);
    const auto info = FormatOfBlock<MPEG2VIDEOINFO>(*picture.mediaType);
    EXPECT_EQ(info.hdr.bmiHeader.biWidth, 320);
    EXPECT_EQ(info.hdr.bmiHeader.biHeight, 240);
    EXPECT_EQ(info.hdr.rcSource.right, 320);
    EXPECT_EQ(info.hdr.rcSource.bottom, 240);
    // 320x240 with square pixels, reduced to lowest terms.
    EXPECT_EQ(info.hdr.dwPictAspectRatioX, 4u);
    EXPECT_EQ(info.hdr.dwPictAspectRatioY, 3u);
    for (const flvtest::Bytes& unit : RecordUnits(splice.secondAvcRecord)) {
        EXPECT_TRUE(Contains(SequenceHeader(*picture.mediaType), unit));
    }

    const ReceivedSample& frame = audio.samples[splice.firstAudio];
    ASSERT_TRUE(frame.mediaType);
    const auto wave = FormatOfBlock<WAVEFORMATEX>(*frame.mediaType);
    EXPECT_EQ(wave.nSamplesPerSec, 22050u);
    EXPECT_TRUE(Contains(FormatBlock(*frame.mediaType), splice.secondAudioConfig));

    // The pins' connection types are the new ones.
    for (int i = 0; i < 2; ++i) {
        // ConnectionMediaType fills in a format block that the caller has to free. CMediaType
        // makes its own copy first, so the block can be released at once.
        AM_MEDIA_TYPE type{};
        ASSERT_EQ(graph.Splitter().GetPin(i)->ConnectionMediaType(&type), S_OK);
        const CMediaType connection(type);
        FreeMediaType(type);
        // Chosen by major type, so the check does not depend on which pin comes first.
        const CMediaType& changed =
            *(connection.majortype == MEDIATYPE_Video ? picture.mediaType : frame.mediaType);
        EXPECT_TRUE(connection == changed);
    }
}

// After playing through the change, a seek lands in one part or the other: its first
// picture carries the configuration in effect there.
TEST_F(StreamChangeTest, ASeekRestoresTheConfigurationInEffectWhereItLands) {
    const Splice splice = SpliceFiles(small, large);
    FlvGraph graph(splice.file);
    ASSERT_EQ(graph.Connect(), S_OK);
    // Copied before playback, while the first part's configuration is still the one in use.
    const CMediaType first = graph.Stream("Video").type;
    ASSERT_TRUE(graph.PlayToEnd());
    // Held by value, because the cases below point at it after the graph's samples have been
    // cleared.
    const auto changed = graph.Stream("Video").samples[splice.firstVideo].mediaType;
    ASSERT_TRUE(changed);
    struct Case {
        REFERENCE_TIME target;
        bool stopBeforeChange;      // the playback ends in the first part
        const CMediaType* expected; // null: none
    };
    // 200 ms past the first new picture, which is itself a keyframe, so the seek cannot fall back
    // into the first part.
    const REFERENCE_TIME second = splice.firstNewPicture + 200 * 10'000;
    // The order matters, as each case starts from the configuration the one before left in effect.
    // The first two cross the change backwards and then forwards, so both need a type. The third
    // repeats the second's target and needs none, and the last goes back again.
    const Case cases[] = {
        {100 * 10'000, true, &first},
        {second, false, &*changed},
        {second, false, nullptr}, // already in effect
        {0, true, &first},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        graph.ClearSamples();
        // One unit short of the first new picture keeps the change out of the range, so the first
        // part's configuration is still in effect for the next case.
        const REFERENCE_TIME stop =
            c.stopBeforeChange ? splice.firstNewPicture - 1 : graph.Splitter().Duration();
        ASSERT_EQ(graph.SeekRange(c.target, stop), S_OK);
        ASSERT_TRUE(graph.PlayToEnd());
        const ReceivedStream video = graph.Stream("Video");
        ASSERT_FALSE(video.samples.empty());
        const auto& type = video.samples.front().mediaType;
        EXPECT_EQ(type.has_value(), c.expected != nullptr);
        if (type && c.expected) {
            EXPECT_TRUE(SameSequenceHeader(*type, *c.expected));
        }
    }
}

TEST_F(StreamChangeTest, ARefusingDownstreamGetsTheSamplesWithoutAType) {
    const Splice splice = SpliceFiles(small, large);
    const auto [video, audio] = Play(splice.file);
    const auto [refusedVideo, refusedAudio] = Play(splice.file, {.refuseFormatChanges = true});
    EXPECT_EQ(CarryingType(refusedVideo), 0u);
    EXPECT_EQ(CarryingType(refusedAudio), 0u);
    // Refusal may take away only the attached type: the sample bytes must equal those of the run
    // that accepted it.
    EXPECT_EQ(Payloads(refusedVideo), Payloads(video));
    EXPECT_EQ(Payloads(refusedAudio), Payloads(audio));
}

TEST_F(StreamChangeTest, StartCodeOutputSendsTheNewParameterSetsBeforeTheNextKeyframe) {
    const Splice splice = SpliceFiles(small, large);
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "refused" : "accepted");
        FlvGraph graph(splice.file, {.avcAnnexB = 1, .refuseFormatChanges = refuse});
        ASSERT_EQ(graph.Connect(), S_OK);
        // Read before playback and again after it, since the splitter's sets follow the
        // configuration in effect.
        const flvtest::Bytes firstSets = graph.Splitter().ParameterSets();
        ASSERT_TRUE(graph.PlayToEnd());
        const flvtest::Bytes newSets = graph.Splitter().ParameterSets();
        ASSERT_FALSE(newSets.empty());
        EXPECT_NE(newSets, firstSets);
        for (const flvtest::Bytes& unit : RecordUnits(splice.secondAvcRecord)) {
            EXPECT_TRUE(Contains(newSets, unit));
        }
        const ReceivedStream video = graph.Stream("Video");
        // firstVideo does not apply to start-code output, so the picture is found by time. A
        // sample without a time is passed over before its start is looked at.
        const auto first = std::ranges::find_if(video.samples, [&](const ReceivedSample& s) {
            return s.hasTime && s.start >= splice.firstNewPicture;
        });
        ASSERT_NE(first, video.samples.end());
        EXPECT_TRUE(first->syncPoint);
        // The min keeps the view inside the sample: one shorter than the sets compares unequal and
        // fails the check.
        EXPECT_TRUE(std::ranges::equal(
            std::span(first->data).first(std::min(first->data.size(), newSets.size())), newSets));
        // The sets go in-band whether or not the new type is accepted; only the attached type
        // depends on the answer.
        EXPECT_EQ(first->mediaType.has_value(), !refuse);
        if (first->mediaType) {
            EXPECT_TRUE(std::ranges::equal(SequenceHeader(*first->mediaType), newSets));
        }
    }
}

TEST_F(StreamChangeTest, RepeatedIdenticalSequenceHeadersChangeNothing) {
    // The same encode is used twice, so the two splices differ only in the second part's headers,
    // and the one without them serves as the reference.
    const auto [video, audio] = Play(SpliceFiles(small, small, false).file);
    const auto [repeatedVideo, repeatedAudio] = Play(SpliceFiles(small, small, true).file);
    EXPECT_EQ(CarryingType(repeatedVideo), 0u);
    EXPECT_EQ(CarryingType(repeatedAudio), 0u);
    EXPECT_EQ(Payloads(repeatedVideo), Payloads(video));
    EXPECT_EQ(Payloads(repeatedAudio), Payloads(audio));

    FlvGraph graph(SpliceFiles(small, small, true).file, {.avcAnnexB = 1});
    ASSERT_EQ(graph.Connect(), S_OK);
    const flvtest::Bytes sets = graph.Splitter().ParameterSets();
    ASSERT_TRUE(graph.PlayToEnd());
    const ReceivedStream startCodes = graph.Stream("Video");
    const auto withSets = std::ranges::count_if(startCodes.samples, [&](const ReceivedSample& s) {
        // The size is tested first because std::equal reads as many bytes from the sample as there
        // are in the sets.
        return s.data.size() >= sets.size() && std::equal(sets.begin(), sets.end(), s.data.begin());
    });
    EXPECT_EQ(withSets, 1); // the first picture's, not again at the repeat
}

TEST_F(StreamChangeTest, ExtractedStreamsDecodeAsFfmpegDecodesTheFlv) {
    const std::filesystem::path file = Scratch("spliced.flv");
    const flvtest::Bytes bytes = SpliceFiles(small, large).file;
    WriteFile(file, std::string(bytes.begin(), bytes.end()));
    const std::filesystem::path out = Scratch("out");
    const ProcessResult r = Run({"extract", file.string(), "-o", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> frames = DecodedFrameHashes(file, "v");
    // Two parts of one second at 25 pictures each. The fixed number also stops two equally short
    // or empty lists from passing as a match.
    ASSERT_EQ(frames.size(), 50u);
    EXPECT_EQ(DecodedFrameHashes(out / "spliced.video.h264", "v"), frames);
    EXPECT_EQ(DecodedFrameHashes(out / "spliced.audio.aac", "a"), DecodedFrameHashes(file, "a"));
}

} // namespace
