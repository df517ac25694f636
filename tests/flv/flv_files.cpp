// FLV files for the splitter's graph tests, built in code.
#include "tests/flv/flv_files.h"

namespace flvfiles {

namespace amf = flvtest::amf;

// The length 4 covers the NAL header and three bytes after it. 0x65 is an IDR slice and 0x41 a
// non-IDR one. The last two bytes hold the frame number, low byte first, so frame 300 ends in
// 0x2C, 0x01 and can be recognised downstream.
Bytes AvcFrame(int i, bool key) {
    return {0,
            0,
            0,
            4,
            static_cast<std::uint8_t>(key ? 0x65 : 0x41),
            0x88,
            static_cast<std::uint8_t>(i),
            static_cast<std::uint8_t>(i >> 8)};
}

namespace {

void AddBody(flvtest::FlvBuilder& b, const AvFile& plan, std::vector<std::size_t>* keyRecords) {
    const std::uint32_t headersMs = plan.headersAtZero ? 0 : plan.startMs;
    b.NalVideo(headersMs, kFlvFrameKey, kFlvCodecAvc, kFlvAvcSequenceHeader, 0,
               flvtest::AvcDecoderConfig({kSps}, {kPps}));
    if (plan.audio) {
        Bytes header = {kFlvAacSequenceHeader};
        header.insert(header.end(), kAacConfig.begin(), kAacConfig.end());
        b.Audio(headersMs, kFlvSoundAac, 3, 1, 1, header);
    }
    std::uint32_t audioMs = plan.startMs;
    for (int i = 0; i < plan.frames; ++i) {
        const std::uint32_t t = plan.startMs + 40 * static_cast<std::uint32_t>(i);
        // Frame 0 is a keyframe for any interval, and the interval must not be 0, as it is the
        // divisor.
        const bool key = i % plan.keyframeInterval == 0;
        const std::size_t at = b.NalVideo(t, key ? kFlvFrameKey : kFlvFrameInter, kFlvCodecAvc,
                                          kFlvAvcNalu, plan.compositionMs, AvcFrame(i, key));
        if (key && keyRecords) {
            keyRecords->push_back(at);
        }
        // Audio keeps its own clock and catches up after each video tag: from 0, frame 0 is
        // followed by audio at 0 and 23, frame 1 at 40 by 46 and 69. This interleaves the two
        // streams in time order.
        for (; plan.audio && audioMs <= t + 40; audioMs += 23) {
            b.Audio(audioMs, kFlvSoundAac, 3, 1, 1, kAacFrame);
        }
    }
    // Without frames there is no last time to repeat, and frames - 1 would be negative.
    if (plan.endOfSequence && plan.frames > 0) {
        const std::uint32_t last = plan.startMs + 40 * static_cast<std::uint32_t>(plan.frames - 1);
        b.NalVideo(last, kFlvFrameKey, kFlvCodecAvc, kFlvAvcEndOfSequence, 0, {});
    }
}

std::vector<amf::Property> Metadata(const AvFile& plan, const std::vector<std::size_t>& keys,
                                    std::size_t shift) {
    std::vector<amf::Property> props = {
        {"duration", amf::Number(plan.frames * 0.04 + plan.durationShiftSeconds)},
        {"width", amf::Number(320)},
        {"height", amf::Number(240)}};
    if (plan.keyframeIndex) {
        std::vector<double> times, positions;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            // The k-th keyframe is frame k * keyframeInterval: with an interval of 10 and a start
            // at 0, k = 2 gives 800 ms, written as 0.8 seconds.
            const double ms = plan.startMs + 40.0 * plan.keyframeInterval * static_cast<double>(k);
            times.push_back((ms + static_cast<double>(plan.indexShiftMs)) / 1000.0);
            // A record begins with the four-byte PreviousTagSize, while the index has to point at
            // the tag header behind it.
            const std::size_t tagHeader = keys[k] + shift + 4;
            positions.push_back(static_cast<double>(tagHeader) +
                                static_cast<double>(plan.indexPositionShift));
        }
        props.push_back(
            {"keyframes", amf::Object({{"times", amf::NumberArray(times)},
                                       {"filepositions", amf::NumberArray(positions)}})});
    }
    return props;
}

} // namespace

Bytes WithUnreliableSizes(Bytes file) {
    // The first tag's 24-bit data size follows the file header, four bytes of PreviousTagSize and
    // the tag type. It leads to the second record, which must exist, and the XOR changes the low
    // byte of its PreviousTagSize whatever it was.
    const std::size_t firstDataSize = (std::size_t{file[14]} << 16) | (file[15] << 8) | file[16];
    file[kFlvHeaderSize + kFlvRecordHeaderSize + firstDataSize + 3] ^= 0x55;
    return file;
}

Bytes AvcAac(const AvFile& plan) {
    // Without metadata the keyframeIndex flag has no effect, so no offsets need to be learned.
    if (!plan.metadata) {
        flvtest::FlvBuilder b;
        AddBody(b, plan, nullptr);
        return b.Build();
    }
    // Where the keyframes land depends on the size of the script tag before them: build the
    // body once to learn the offsets, then again behind the script tag of the right size.
    flvtest::FlvBuilder probe;
    std::vector<std::size_t> keys;
    AddBody(probe, plan, &keys);
    // Offsets become relative to the body, so that the final shift can add the file header and
    // script record once.
    for (auto& k : keys) {
        k -= kFlvHeaderSize;
    }
    flvtest::FlvBuilder sizing;
    // The positions are wrong with a shift of 0, but AMF numbers have a fixed width, so the script
    // tag already has its final size.
    sizing.Script("onMetaData", Metadata(plan, keys, 0));
    const std::size_t scriptRecord = sizing.Size() - kFlvHeaderSize;
    flvtest::FlvBuilder b;
    b.Script("onMetaData", Metadata(plan, keys, kFlvHeaderSize + scriptRecord));
    AddBody(b, plan, nullptr);
    return b.Build();
}

} // namespace flvfiles
