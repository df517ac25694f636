// Stream discovery: which files are refused, the pins offered, duration and unreliable files.
#include "flv/flv_format.h"
#include "platform/sdk/formats.h"
#include "platform/sdk/media_guids.h"
#include "platform/sdk/reference_time_units.h"
#include "tests/flv/flv_files.h"
#include "tests/flv/flv_graph.h"
#include "tests/flv/offered_media_types.h"
#include "tests/hevc/x265_parameter_sets.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using flvtest::Bytes;
using flvtest::FlvBuilder;
namespace amf = flvtest::amf;

// Files are built in memory and handed to a splitter, and the tests check what discovery made of
// them: the pins, their media types, the duration and its source, and the HEVC start-code verdict.
// ConnectSplitter leaves the sinks out, which suits files that must be refused, while Connect
// attaches them so that Stream can report the type they received. The last two tests reconnect one
// splitter to a second file and check that findings of the first are gone.
const Bytes kMp3Frame = {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0};

TEST(DiscoveryTest, RefusesWhatIsNotAnFlvWithStreams) {
    // The usual 9-byte header but with version 2; the good MP3 tag behind it shows that the
    // version is the ground for refusal.
    FlvBuilder version2(9, 2);
    version2.Audio(0, kFlvSoundMp3, 3, 1, 1, kMp3Frame);
    FlvBuilder reservedOnly;
    // The first audio tag settles the audio stream. Its format gets no pin, and the MP3 tag after
    // it does not reopen the question, so the file ends up with no streams.
    reservedOnly.Audio(0, kFlvSoundDeviceSpecific, 3, 1, 0, Bytes(10, 1));
    reservedOnly.Audio(20, kFlvSoundMp3, 3, 1, 1, kMp3Frame); // not looked at again
    FlvBuilder scriptOnly;
    scriptOnly.Script("onMetaData", {{"duration", amf::Number(1)}});
    for (const Bytes& file :
         {version2.Build(), reservedOnly.Build(), scriptOnly.Build(), Bytes{'F', 'L', 'V'}}) {
        FlvGraph g(file);
        EXPECT_FAILED(g.ConnectSplitter());
    }
}

TEST(DiscoveryTest, AudioOnlyFileIsWalkedAndGetsOnePin) {
    FlvBuilder b;
    b.Script("onMetaData", {{"duration", amf::Number(12.3456789)}});
    for (int i = 0; i < 150; ++i) {
        b.Audio(26 * i, kFlvSoundMp3, 3, 1, 1, kMp3Frame);
    }
    FlvGraph g(b.Build());
    ASSERT_EQ(g.Connect(), S_OK);
    EXPECT_EQ(g.PinNames(), std::vector<std::string>{"Audio"});
    // The sink takes the preferred type, MPEGLAYER3WAVEFORMAT.
    EXPECT_EQ(g.Stream(0).type.cbFormat, 30u);
    EXPECT_EQ(FormatOfBlock<MPEGLAYER3WAVEFORMAT>(g.Stream(0).type).nBlockSize, 417);
    // Then the bare WAVEFORMATEX, for whatever takes only that.
    const std::vector<CMediaType> offered = OfferedMediaTypes(g.Splitter().GetPin(0));
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].cbFormat, 30u);
    EXPECT_EQ(offered[1].cbFormat, 18u);
    EXPECT_EQ(offered[1].subtype, kSubtypeMp3);
    // 12.3456789 s is rounded to whole microseconds, 12,345,679, before it becomes 100 ns units; a
    // direct conversion would give 123456789. The tags end at 26 * 149 = 3874 ms, so the value
    // cannot have come from them.
    EXPECT_EQ(g.Splitter().Duration(), 123456790);
    EXPECT_TRUE(g.Splitter().DurationFromMetadata());
}

TEST(DiscoveryTest, ExaminesOnlyTheFirstTags) {
    // A stream that nothing announces and whose first tag lies past the tags discovery
    // examines gets no pin.
    const Bytes vp6Key = {0, 0, 0, 0, 0, 15, 20, 0, 0, 0};
    // videoAt audio tags come first, so the video tag has that zero-based index. At limit - 1 it
    // is the last tag examined and gets a pin; at the limit it is one too late.
    for (const std::uint32_t videoAt : {kFlvDiscoveryTagLimit - 1, kFlvDiscoveryTagLimit}) {
        SCOPED_TRACE(videoAt);
        // The header flags announce audio alone. If they announced video as well, the second case
        // would no longer be about a stream that nothing announces.
        FlvBuilder b(kFlvHeaderSize, 1, kFlvHeaderFlagAudio);
        for (std::uint32_t i = 0; i < videoAt; ++i) {
            b.Audio(26 * i, kFlvSoundMp3, 3, 1, 1, kMp3Frame);
        }
        b.Video(26 * videoAt, kFlvFrameKey, kFlvCodecVp6, vp6Key);
        FlvGraph g(b.Build());
        ASSERT_EQ(g.Connect(), S_OK);
        const std::vector<std::string> expected = videoAt < kFlvDiscoveryTagLimit
                                                      ? std::vector<std::string>{"Audio", "Video"}
                                                      : std::vector<std::string>{"Audio"};
        EXPECT_EQ(g.PinNames(), expected);
    }
}

TEST(DiscoveryTest, AacPinComesFromTheFirstSequenceHeader) {
    FlvBuilder b;
    b.Audio(0, kFlvSoundAac, 3, 1, 1, flvfiles::kAacFrame); // raw frame before the header
    b.Audio(23, kFlvSoundAac, 3, 1, 1, Bytes{kFlvAacSequenceHeader, 0x12, 0x10});
    FlvGraph g(b.Build());
    ASSERT_EQ(g.Connect(), S_OK);
    EXPECT_EQ(g.Stream(0).type.subtype, kSubtypeAac);
    EXPECT_EQ(g.Splitter().FirstTimestamp(), 0u); // the raw frame's time was noted first
}

TEST(DiscoveryTest, ThumbnailModeOffersVideoOnly) {
    FlvGraph::Options options;
    options.thumbnail = true;
    FlvGraph g(flvfiles::AvcAac({}), options);
    ASSERT_EQ(g.Connect(), S_OK);
    EXPECT_EQ(g.PinNames(), std::vector<std::string>{"Video"});
}

TEST(DiscoveryTest, DurationFromTheTailWithoutMetadata) {
    flvfiles::AvFile plan;
    plan.frames = 1502; // last frame at 60040 ms
    plan.audio = false;
    // The last tag is at start + 1501 * 40 ms, which is 65040 ms for the second start; taking off
    // the first timestamp gives 60040 ms both times.
    for (std::uint32_t start : {0u, 5000u}) {
        SCOPED_TRACE(::testing::Message() << start);
        plan.startMs = start;
        FlvGraph g(flvfiles::AvcAac(plan));
        ASSERT_EQ(g.Connect(), S_OK);
        // The span from the first tag, wherever the file's times begin.
        EXPECT_EQ(g.Splitter().Duration(), 60040 * kReferenceTimePerMs);
        EXPECT_FALSE(g.Splitter().DurationFromMetadata());
    }
}

TEST(DiscoveryTest, DisagreeingPreviousTagSizeMarksTheFileUnreliable) {
    FlvBuilder b;
    b.Audio(0, kFlvSoundMp3, 3, 1, 1, kMp3Frame);
    // One wrong size field is enough to set the flag, but the file still connects. The second
    // graph is the control, with sizes that agree.
    b.OverrideNextPreviousTagSize(7);
    b.Audio(26, kFlvSoundMp3, 3, 1, 1, kMp3Frame);
    FlvGraph g(b.Build());
    ASSERT_EQ(g.Connect(), S_OK);
    EXPECT_TRUE(g.Splitter().PrevTagSizeUnreliable());
    FlvGraph reliable(flvfiles::AvcAac({}));
    ASSERT_EQ(reliable.Connect(), S_OK);
    EXPECT_FALSE(reliable.Splitter().PrevTagSizeUnreliable());
}

Bytes HevcFile(std::uint8_t codecId, const Bytes& firstFrameUnits, int padding = 20) {
    const auto units = flvtest::SplitStartCodes(hevctest::kX265Cif25);
    FlvBuilder b;
    b.NalVideo(0, kFlvFrameKey, codecId, kFlvAvcSequenceHeader, 0,
               flvtest::HevcDecoderConfig({units[0]}, {units[1]}, {units[2]}));
    b.NalVideo(0, kFlvFrameKey, codecId, kFlvAvcNalu, 0, firstFrameUnits);
    // These frames are length-prefixed whatever firstFrameUnits holds, so a start-code verdict
    // rests on the first frame.
    for (int i = 1; i <= padding; ++i) {
        b.NalVideo(40 * i, kFlvFrameInter, codecId, kFlvAvcNalu, 0,
                   Bytes{0, 0, 0, 3, 0x02, 0x01, 0xD0});
    }
    return b.Build();
}

TEST(DiscoveryTest, HevcSubtypesAndTheStartCodeProbe) {
    const Bytes prefixed = {0, 0, 0, 4, 0x26, 0x01, 0xAF, 0x00};
    // Differs from the other in one byte. Read as a length, 0, 0, 0, 1 would mean a one-byte unit
    // and leave three bytes over; read as a start code it introduces the four bytes after it.
    const Bytes startCoded = {0, 0, 0, 1, 0x26, 0x01, 0xAF, 0x00};

    FlvGraph::Options annexB;
    annexB.hevcAnnexB = 1;
    // CodecID 12 gets the HM91 subtype, and discovery turns the requested start-code output off
    // again.
    FlvGraph hm91(HevcFile(kFlvCodecHevc12, prefixed), annexB);
    ASSERT_EQ(hm91.Connect(), S_OK);
    EXPECT_EQ(hm91.Stream(0).type.subtype, kSubtypeHm91);
    EXPECT_EQ(hm91.Splitter().HevcAnnexB(), 0);

    FlvGraph hvc1(HevcFile(kFlvCodecHevc13, prefixed));
    ASSERT_EQ(hvc1.Connect(), S_OK);
    EXPECT_EQ(hvc1.Stream(0).type.subtype, kSubtypeHvc1);
    EXPECT_EQ(hvc1.Splitter().ProbeResult(), HevcProbeResult::kLengthPrefixed);

    FlvGraph hevc(HevcFile(kFlvCodecHevc13, startCoded));
    ASSERT_EQ(hevc.Connect(), S_OK);
    EXPECT_EQ(hevc.Stream(0).type.subtype, kSubtypeHevc);
    EXPECT_EQ(hevc.Splitter().ProbeResult(), HevcProbeResult::kStartCodes);
    EXPECT_EQ(hevc.Splitter().HevcAnnexB(), 1);
    const auto info = FormatOfBlock<MPEG2VIDEOINFO>(hevc.Stream(0).type);
    EXPECT_EQ(info.hdr.bmiHeader.biCompression, MakeFourcc('H', 'E', 'V', 'C'));
    EXPECT_EQ(info.hdr.bmiHeader.biWidth, 352);
}

TEST(DiscoveryTest, ArrivingFileIsWaitedForAndNotProbed) {
    // Start-coded on purpose: the probe would lead to the HEVC subtype, as in the test above, so
    // the HVC1 result shows that none ran on a file still arriving.
    const Bytes file = HevcFile(kFlvCodecHevc13, {0, 0, 0, 1, 0x26, 0x01, 0xAF, 0x00});
    FlvGraph::Options options;
    options.growingTotal = static_cast<LONGLONG>(file.size()) + 1000; // never complete
    options.initialBytes = 20;                                        // inside the first tag
    // Has to stay well above the writer's 150 ms delay, or discovery gives up before the data
    // comes.
    options.stallLimitMs = 2000;
    FlvGraph g(file, options);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        g.Append(file.size());
    });
    // Must not become an ASSERT: leaving the function here would destroy a thread that is still
    // joinable, which terminates the process. The join also has to come before g goes out of
    // scope, as the writer uses it by reference.
    EXPECT_EQ(g.Connect(), S_OK); // waited for the sequence header to arrive
    writer.join();
    EXPECT_EQ(g.Stream(0).type.subtype, kSubtypeHvc1);
    EXPECT_EQ(g.Splitter().Duration(), 0); // no metadata, no whole file: no tail scan
}

TEST(DiscoveryTest, SourceThatStopsGrowingEndsDiscoveryAfterTheStallLimit) {
    const Bytes file = flvfiles::AvcAac({});
    FlvGraph::Options options;
    options.growingTotal = static_cast<LONGLONG>(file.size());
    options.initialBytes = 12; // the header and half a record
    // No writer runs in this test, so this limit is what ends the wait.
    options.stallLimitMs = 300;
    FlvGraph g(file, options);
    EXPECT_FAILED(g.ConnectSplitter());
}

TEST(DiscoveryTest, NothingOfAnEarlierFileCarriesOverToTheNextConnection) {
    flvfiles::AvFile withMetadata;
    withMetadata.metadata = true; // width 320, height 240, a duration
    FlvBuilder other;             // no metadata; its SPS says 320 x 240 in macroblocks of 16
    other.NalVideo(0, kFlvFrameKey, kFlvCodecAvc, kFlvAvcSequenceHeader, 0,
                   flvtest::AvcDecoderConfig({flvfiles::kSps}, {flvfiles::kPps}));
    other.NalVideo(0, kFlvFrameKey, kFlvCodecAvc, kFlvAvcNalu, 0, flvfiles::AvcFrame(0, true));
    other.NalVideo(5000, kFlvFrameInter, kFlvCodecAvc, kFlvAvcNalu, 0,
                   flvfiles::AvcFrame(1, false));

    FlvGraph g(flvfiles::AvcAac(withMetadata));
    ASSERT_EQ(g.ConnectSplitter(), S_OK);
    // Proves that the first file did set the flag; otherwise finding it clear after the reconnect
    // would mean nothing.
    ASSERT_TRUE(g.Splitter().DurationFromMetadata());
    ASSERT_EQ(g.ReconnectSplitter(other.Build()), S_OK);
    EXPECT_FALSE(g.Splitter().DurationFromMetadata());
    EXPECT_EQ(g.Splitter().Duration(), 5000 * kReferenceTimePerMs); // from the tail scan
    CMediaType type;
    ASSERT_EQ(g.Splitter().GetPin(0)->GetMediaType(0, &type), S_OK);
    const auto info = FormatOfBlock<MPEG2VIDEOINFO>(type);
    EXPECT_NE(info.hdr.dwPictAspectRatioX, 0u); // the size came from the SPS, not metadata
}

TEST(DiscoveryTest, HevcFindingsOfAnEarlierFileDoNotShapeTheNext) {
    const Bytes prefixed = {0, 0, 0, 4, 0x26, 0x01, 0xAF, 0x00};
    const Bytes startCoded = {0, 0, 0, 1, 0x26, 0x01, 0xAF, 0x00};
    flvfiles::AvFile avc;
    avc.audio = false;

    // The probe's start-code verdict is the start-code file's alone.
    FlvGraph g(HevcFile(kFlvCodecHevc13, startCoded));
    ASSERT_EQ(g.Connect(), S_OK);
    ASSERT_EQ(g.Splitter().HevcAnnexB(), 1);
    ASSERT_EQ(g.ReconnectSplitter(flvfiles::AvcAac(avc)), S_OK);
    EXPECT_EQ(g.Splitter().HevcAnnexB(), 0);
    EXPECT_EQ(g.Splitter().ProbeResult(), HevcProbeResult::kLengthPrefixed);
    EXPECT_TRUE(g.Splitter().ParameterSets().empty());
    // The reconnect leaves the sinks out, so they have to be attached before playback.
    ASSERT_EQ(g.ConnectSinks(), S_OK);
    ASSERT_TRUE(g.PlayToEnd());
    const auto video = g.Stream("Video").samples;
    ASSERT_EQ(video.size(), 25u);
    EXPECT_EQ(video.front().data, flvfiles::AvcFrame(0, true)); // length-prefixed, as stored

    // A CodecID-12 file clears the host's start-code setting for itself only.
    FlvGraph::Options annexB;
    annexB.hevcAnnexB = 1;
    FlvGraph host(HevcFile(kFlvCodecHevc12, prefixed), annexB);
    ASSERT_EQ(host.ConnectSplitter(), S_OK);
    ASSERT_EQ(host.Splitter().HevcAnnexB(), 0);
    ASSERT_EQ(host.ReconnectSplitter(HevcFile(kFlvCodecHevc13, prefixed)), S_OK);
    // The host's request and the value in force for a file are separate: CodecID 12 lowered the
    // second to 0, and the next file starts again from the request. Its units are length-prefixed,
    // so the 1 comes from the host and not from the probe.
    EXPECT_EQ(host.Splitter().HevcAnnexB(), 1);
    CMediaType type;
    ASSERT_EQ(host.Splitter().GetPin(0)->GetMediaType(0, &type), S_OK);
    EXPECT_EQ(type.subtype, kSubtypeHevc);
}

} // namespace
