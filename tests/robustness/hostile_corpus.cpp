// The well-formed FLV files of the hostile-file sweep, built in code.
#include "tests/robustness/hostile_corpus.h"
#include "tests/robustness/enhanced_corpus.h"

#include "tests/flv/flv_files.h"
#include "tests/hevc/x265_parameter_sets.h"

#include <functional>
#include <map>

namespace robustness {

namespace {

namespace amf = flvtest::amf;
using flvtest::FlvBuilder;

constexpr int kFrames = 40;            // video frames, one every 40 ms
constexpr std::uint32_t kFrameMs = 40; // as flv_files.cpp paces them
constexpr std::uint32_t kAudioMs = 26;

// An MPEG-1 Layer III frame header (ISO/IEC 11172-3 2.4.1.3): 128 kbit/s, 44.1 kHz, stereo.
const Bytes kMp3FrameHeader = {0xFF, 0xFB, 0x90, 0x64};

Bytes Filler(std::size_t count, std::uint8_t seed) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + 37 * i);
    }
    return bytes;
}

Bytes Mp3Frame(std::uint8_t seed) {
    Bytes frame = kMp3FrameHeader;
    const Bytes rest = Filler(60, seed);
    frame.insert(frame.end(), rest.begin(), rest.end());
    return frame;
}

// Sorenson H.263 picture header: start code, version, temporal reference, size code 3
// (176 x 144), then picture bits.
Bytes H263Picture(int frame, bool key) {
    flvtest::BitWriter w;
    w.Bits(1, 17).Bits(0, 5).Bits(static_cast<std::uint64_t>(frame) & 0xFF, 8).Bits(3, 3);
    w.Bits(key ? 0 : 1, 2); // picture type
    Bytes bytes = w.Take();
    const Bytes rest = Filler(24, static_cast<std::uint8_t>(frame));
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

// A VP6 frame behind the FLV adjustment byte (and, with alpha, the 24-bit alpha offset):
// key or inter frame, profile 0, 20 x 15 coded and displayed macroblocks.
Bytes Vp6Frame(int frame, bool key, bool alpha) {
    flvtest::ByteWriter w;
    w.U8(0x00);
    if (alpha) {
        w.U24(30);
    }
    flvtest::BitWriter header;
    header.Bits(key ? 0 : 1, 1).Bits(20, 6);
    if (key) {
        header.Bits(0, 1)
            .Bits(6, 5)
            .Bits(0, 2)
            .Bits(0, 1)
            .Bits(0, 16)
            .Bits(15, 8)
            .Bits(20, 8)
            .Bits(15, 8)
            .Bits(20, 8);
    }
    w.Append(header.Take()).Append(Filler(40, static_cast<std::uint8_t>(frame)));
    return w.Take();
}

// One 4-byte-length-prefixed HEVC NAL unit: IDR_W_RADL (19) for a key frame, TRAIL_R (1)
// otherwise; or the same behind a start code.
Bytes HevcFrame(int frame, bool key, bool startCodes) {
    const std::uint8_t type = key ? 19 : 1;
    Bytes unit = {static_cast<std::uint8_t>(type << 1), 0x01, 0xAF,
                  static_cast<std::uint8_t>(frame)};
    Bytes out =
        startCodes ? Bytes{0, 0, 0, 1} : Bytes{0, 0, 0, static_cast<std::uint8_t>(unit.size())};
    out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

// The corpus's H.264 + AAC file, with what `plan` sets besides its length and keyframes.
Bytes AvcAac(flvfiles::AvFile plan) {
    plan.frames = kFrames;
    plan.keyframeInterval = 5;
    return flvfiles::AvcAac(plan);
}

Bytes Hevc(std::uint8_t codecId, bool startCodes) {
    const auto units = flvtest::SplitStartCodes(hevctest::kX265Cif25);
    FlvBuilder b;
    b.Script("onMetaData", {{"duration", amf::Number(kFrames * kFrameMs / 1000.0)},
                            {"framerate", amf::Number(25)}});
    b.NalVideo(0, kFlvFrameKey, codecId, kFlvAvcSequenceHeader, 0,
               flvtest::HevcDecoderConfig({units[0]}, {units[1]}, {units[2]}));
    for (int i = 0; i < kFrames; ++i) {
        const bool key = i % 8 == 0;
        // CodecID 13 streams may mark random-access pictures as inter frames.
        const bool keyTag = key && codecId == kFlvCodecHevc12;
        b.NalVideo(kFrameMs * static_cast<std::uint32_t>(i), keyTag ? kFlvFrameKey : kFlvFrameInter,
                   codecId, kFlvAvcNalu, 0, HevcFrame(i, key, startCodes));
        if (i % 2 == 0) {
            b.Audio(kFrameMs * static_cast<std::uint32_t>(i), kFlvSoundNellymoser, 2, 1, 0,
                    Filler(32, static_cast<std::uint8_t>(i)));
        }
    }
    return b.Build();
}

Bytes Mp3Only() {
    FlvBuilder b;
    for (int i = 0; i < 2 * kFrames; ++i) {
        b.Audio(kAudioMs * static_cast<std::uint32_t>(i), kFlvSoundMp3, 3, 1, 1,
                Mp3Frame(static_cast<std::uint8_t>(i)));
    }
    return b.Build();
}

Bytes H263Pcm() {
    FlvBuilder b;
    for (int i = 0; i < kFrames; ++i) {
        const std::uint32_t t = kFrameMs * static_cast<std::uint32_t>(i);
        const bool key = i % 10 == 0;
        b.Video(t, key ? kFlvFrameKey : kFlvFrameInter, kFlvCodecSorensonH263, H263Picture(i, key));
        b.Audio(t, kFlvSoundPcm, 1, 1, 0, Filler(44, static_cast<std::uint8_t>(i)));
    }
    return b.Build();
}

Bytes Vp6Adpcm(bool alpha) {
    FlvBuilder b;
    const std::uint8_t codec = alpha ? kFlvCodecVp6Alpha : kFlvCodecVp6;
    for (int i = 0; i < kFrames; ++i) {
        const std::uint32_t t = kFrameMs * static_cast<std::uint32_t>(i);
        const bool key = i % 10 == 0;
        b.Video(t, key ? kFlvFrameKey : kFlvFrameInter, codec, Vp6Frame(i, key, alpha));
        b.Audio(t + 5, kFlvSoundAdpcm, 2, 1, 1, Filler(30, static_cast<std::uint8_t>(i)));
    }
    return b.Build();
}

// Script data that exercises the value reader: nesting, every marker the writer knows, a
// keyframe table whose positions point anywhere, and a second onMetaData later.
Bytes ScriptHeavy() {
    Bytes nested = amf::Number(1);
    for (int depth = 0; depth < 24; ++depth) {
        nested = depth % 2 ? amf::Object({{"o", nested}}) : amf::StrictArray({nested, amf::Null()});
    }
    std::vector<double> times, positions;
    for (int i = 0; i < 64; ++i) {
        times.push_back(i * 0.2);
        positions.push_back(i * 977.0);
    }
    FlvBuilder b;
    const std::size_t scriptStart = b.Size();
    b.Script("onMetaData",
             {{"duration", amf::Number(kFrames * kFrameMs / 1000.0)},
              {"width", amf::Number(320)},
              {"height", amf::Number(240)},
              {"framerate", amf::Number(25)},
              {"videodatarate", amf::Number(400)},
              {"audiodatarate", amf::Number(64)},
              {"nested", nested},
              {"created", amf::Date(1.5e12, 60)},
              {"title", amf::String("hostile")},
              {"flags", amf::Boolean(true)},
              {"nothing", amf::Undefined()},
              {"keyframes", amf::Object({{"times", amf::NumberArray(times)},
                                         {"filepositions", amf::NumberArray(positions)}})}});
    // The A/V body behind the script tag: its records as the builder wrote them, the first
    // one's PreviousTagSize naming the script tag, and the last tag's size after them.
    const auto scriptTagSize =
        static_cast<std::uint32_t>(b.Size() - scriptStart - kFlvPreviousTagSizeBytes);
    const Bytes body = AvcAac({});
    const std::size_t firstTag = kFlvHeaderSize + kFlvPreviousTagSizeBytes;
    b.Raw(flvtest::ByteWriter().U32(scriptTagSize).Data());
    b.Raw(std::span(body).subspan(firstTag, body.size() - firstTag - kFlvPreviousTagSizeBytes));
    b.OverrideNextPreviousTagSize(static_cast<std::uint32_t>(body[body.size() - 4]) << 24 |
                                  static_cast<std::uint32_t>(body[body.size() - 3]) << 16 |
                                  static_cast<std::uint32_t>(body[body.size() - 2]) << 8 |
                                  body[body.size() - 1]);
    b.Script("onCuePoint", {{"name", amf::String("cue")}, {"time", amf::Number(0.5)}});
    return b.Build();
}

const std::map<std::string, std::function<Bytes()>>& Builders() {
    static const std::map<std::string, std::function<Bytes()>> builders = {
        {"av", [] { return AvcAac({}); }},
        {"av_index", [] { return AvcAac({.metadata = true, .keyframeIndex = true}); }},
        {"av_metadata_late_start",
         [] { return AvcAac({.startMs = 5000, .metadata = true, .compositionMs = 80}); }},
        {"hevc12", [] { return Hevc(kFlvCodecHevc12, false); }},
        {"hevc13", [] { return Hevc(kFlvCodecHevc13, false); }},
        {"hevc13_start_codes", [] { return Hevc(kFlvCodecHevc13, true); }},
        {"mp3", [] { return Mp3Only(); }},
        {"h263_pcm", [] { return H263Pcm(); }},
        {"vp6_adpcm", [] { return Vp6Adpcm(false); }},
        {"vp6_alpha_adpcm", [] { return Vp6Adpcm(true); }},
        {"script_heavy", [] { return ScriptHeavy(); }},
        {"enhanced_multitrack", [] { return EnhancedMultitrackFile(); }},
        {"enhanced_hostile", [] { return EnhancedHostileFile(); }},
    };
    return builders;
}

} // namespace

std::vector<std::string> CorpusNames() {
    std::vector<std::string> names;
    for (const auto& [name, build] : Builders()) {
        names.push_back(name);
    }
    return names;
}

Bytes CorpusFile(const std::string& name) {
    const auto found = Builders().find(name);
    return found == Builders().end() ? Bytes{} : found->second();
}

} // namespace robustness
