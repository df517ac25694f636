/*
 * Makes the starting inputs of the fuzz targets, each a target name, a seed name and the bytes in
 * that target's own input layout. MakeSeedInputs passes one SeedSet through a function per group
 * of targets, and each function appends to it. Whole FLV files, built here or taken from the
 * recording seeds, go through Graph, which puts plan bytes in front. The other targets get short
 * handmade inputs whose first bytes are the choices that target reads. Those leading bytes must
 * change together with the targets' input layouts, or the seeds will exercise something else.
 */
#include "fuzz/seed_inputs.h"

#include "fuzz/fuzz_targets.h"
#include "fuzz/recording_seeds.h"

#include "tests/flv/flv_files.h"
#include "tests/hevc/x265_parameter_sets.h"
#include "tests/support/amf_writer.h"
#include "tests/support/enhanced_flv_builder.h"
#include "tests/support/flv_builder.h"

#include <array>
#include <string>
#include <string_view>

namespace {

namespace amf = flvtest::amf;
using flvtest::Bytes;
using flvtest::FlvBuilder;

// Plans of the splitter targets (see flv_plan.h): play only; three seeks with the keyframe seek
// armed and a stop position; thumbnail mode with one seek through the pin, then connected
// again; start codes, rate 2, two seeks.
constexpr std::array<std::array<std::uint8_t, kFlvPlanBytes>, 4> kPlans = {{
    {0x00, 0x00, 0x00, 0x00, 0x00},
    {0xD8, 0x40, 0x10, 0xC0, 0x00},
    {0x41, 0x60, 0x00, 0x00, 0x03},
    {0xA6, 0x20, 0x70, 0x00, 0x00},
}};

// An MPEG-1 Layer III frame header: 128 kbit/s, 44.1 kHz, joint stereo; 417-byte frames.
constexpr std::uint8_t kMp3Header[] = {0xFF, 0xFB, 0x90, 0x64};
// 144 * 128000 / 44100 is 417.96, rounded down as the header's padding bit is clear. A different
// size would put the next frame's header where a reader doesn't look for it.
constexpr std::size_t kMp3FrameSize = 417;

// Collects the inputs of every target.
class SeedSet {
public:
    // Names must be unique within a target, since they become file names in one directory and a
    // later seed would overwrite an earlier one.
    void Add(std::string_view target, std::string name, Bytes bytes) {
        inputs.push_back({target, std::move(name), std::move(bytes)});
    }

    // The length comes from the view, so embedded nulls survive only if the caller passes one with
    // an explicit size; a plain literal stops at its first null.
    void Add(std::string_view target, std::string name, std::string_view text) {
        Add(target, std::move(name), Bytes(text.begin(), text.end()));
    }

    // The file once behind every plan, for both targets of the whole splitter.
    void Graph(const std::string& name, const Bytes& file) {
        // Each file gives eight seeds: four plans for two targets, named like avc_aac_plan0.
        for (std::size_t i = 0; i < kPlans.size(); ++i) {
            Bytes input(kPlans[i].begin(), kPlans[i].end());
            input.insert(input.end(), file.begin(), file.end());
            // This call has to copy the input, because the next one moves it away.
            Add("flv_demuxer", name + "_plan" + std::to_string(i), input);
            Add("flv_graph", name + "_plan" + std::to_string(i), std::move(input));
        }
    }

    // Read directly by MakeSeedInputs, which moves it out once the groups are added.
    std::vector<SeedInput> inputs;
};

// The fill goes in first and the header then overwrites the first 4 bytes. Different fills keep
// frames with the same header apart.
Bytes Mp3Frame(std::uint8_t fill) {
    Bytes frame(kMp3FrameSize, fill);
    std::copy(std::begin(kMp3Header), std::end(kMp3Header), frame.begin());
    return frame;
}

// The frame rate is always 25, also for the audio-only file; callers choose just the duration.
std::vector<amf::Property> DurationOnly(double seconds) {
    return {{"duration", amf::Number(seconds)}, {"framerate", amf::Number(25)}};
}

// HEVC under `codecId`: the x265 CIF parameter sets, then IDR and trailing frames every
// 40 ms, length-prefixed or in start-code form, with MP3 audio between them.
Bytes HevcFile(std::uint8_t codecId, bool startCodes) {
    // The run splits into VPS, SPS and PPS in that order, which the configuration record relies
    // on. at() throws if a unit is missing instead of reading past the end.
    const std::vector<Bytes> units = flvtest::SplitStartCodes(hevctest::kX265Cif25);
    FlvBuilder b;
    b.Script("onMetaData", DurationOnly(1.0));
    b.NalVideo(0, kFlvFrameKey, codecId, kFlvAvcSequenceHeader, 0,
               flvtest::HevcDecoderConfig({units.at(0)}, {units.at(1)}, {units.at(2)}));
    // 25 frames of 40 ms fill the one second that the metadata states.
    for (std::uint32_t i = 0; i < 25; ++i) {
        const bool irap = i % 10 == 0;
        // The NAL type is bits 1 to 6 of the first byte: 0x26 gives 19, an IDR picture, and 0x02
        // gives 1, a trailing picture. The frame number in the last byte makes each unit
        // different.
        const Bytes nal = {static_cast<std::uint8_t>(irap ? 0x26 : 0x02), 0x01, 0xAF,
                           static_cast<std::uint8_t>(i)};
        // Both prefixes are 4 bytes long, so the two forms give tags of equal size. The length
        // form reads 00 00 00 04.
        const Bytes prefix =
            startCodes ? Bytes{0, 0, 0, 1} : Bytes{0, 0, 0, static_cast<std::uint8_t>(nal.size())};
        // Random-access pictures marked as inter frames, as some muxers write them.
        b.NalVideo(40 * i, irap && i == 0 ? kFlvFrameKey : kFlvFrameInter, codecId, kFlvAvcNalu, 0,
                   flvtest::Concat({prefix, nal}));
        b.Audio(40 * i + 20, kFlvSoundMp3, 3, 1, 1, Mp3Frame(static_cast<std::uint8_t>(i)));
    }
    return b.Build();
}

// A Sorenson H.263 key frame (picture size code 3, 176 x 144) and inter frames, with ADPCM.
Bytes H263File() {
    // The size code straddles two bytes: the low bits 01 of the fourth byte and the top bit 1 of
    // the fifth make 011, which is 3. Key and inter tags carry these same bytes, so only the tag's
    // frame type tells them apart.
    const Bytes picture = {0x00, 0x00, 0x80, 0x01, 0x80, 0x00, 0x00, 0x00};
    FlvBuilder b;
    for (std::uint32_t i = 0; i < 10; ++i) {
        b.Video(100 * i, i % 5 == 0 ? kFlvFrameKey : kFlvFrameInter, kFlvCodecSorensonH263,
                picture);
        b.Audio(100 * i + 50, kFlvSoundAdpcm, 2, 1, 0, Bytes(64, 0x11));
    }
    return b.Build();
}

// VP6 (or VP6 with alpha) key frames of 20 x 15 macroblocks, displayed as 19 x 15, with PCM.
Bytes Vp6File(std::uint8_t codecId) {
    // The byte in front of the VP6 data holds the size adjustment and is zero here, so the
    // displayed size comes from the frame's own fields.
    Bytes frame = {0x00};
    if (codecId == kFlvCodecVp6Alpha) {
        // The alpha form puts a 24-bit big-endian offset to the alpha data, here 16, ahead of the
        // frame.
        frame.insert(frame.end(), {0x00, 0x00, 0x10});
    }
    // Heights come before widths: 15 and 20 macroblocks coded, then 15 and 19 displayed.
    frame.insert(frame.end(), {0x00, 0x06, 15, 20, 15, 19, 0xAA, 0xBB});
    FlvBuilder b;
    b.Script("onMetaData", DurationOnly(0.5));
    // Five frames of 100 ms match the stated half second.
    for (std::uint32_t i = 0; i < 5; ++i) {
        b.Video(100 * i, kFlvFrameKey, codecId, frame);
        b.Audio(100 * i + 50, kFlvSoundPcm, 1, 1, 1, Bytes(32, 0x22));
    }
    return b.Build();
}

// Nellymoser audio only, with a PreviousTagSize that disagrees: seeks scan forwards.
Bytes UnreliableChainFile() {
    FlvBuilder b;
    b.Script("onMetaData", DurationOnly(2.0));
    for (std::uint32_t i = 0; i < 40; ++i) {
        // The override must be set before tag 7 is added, as it applies to the next size the
        // builder writes.
        if (i == 7) {
            b.OverrideNextPreviousTagSize(12345);
        }
        // Tags every 50 ms fill the stated 2 seconds. The sound format changes at tag 20, at 1000
        // ms, so the file also has a format change in mid-stream.
        b.Audio(50 * i, i < 20 ? kFlvSoundNellymoser : kFlvSoundNellymoser8k, 1, 1, 0,
                Bytes(16, static_cast<std::uint8_t>(i)));
    }
    return b.Build();
}

void AddGraphSeeds(SeedSet& out) {
    // One plan is edited from file to file, and what isn't set again carries over: the third file
    // still has metadata but no keyframe index.
    flvfiles::AvFile plan;
    out.Graph("avc_aac", flvfiles::AvcAac(plan));
    plan.metadata = true;
    plan.keyframeIndex = true;
    out.Graph("avc_aac_index", flvfiles::AvcAac(plan));
    plan.keyframeIndex = false;
    plan.startMs = 5000;
    plan.compositionMs = -40;
    out.Graph("avc_aac_metadata", flvfiles::AvcAac(plan));
    // Back to the defaults, so that the video-only file doesn't inherit the metadata, start time
    // and composition offset.
    plan = {};
    plan.audio = false;
    plan.keyframeInterval = 3;
    out.Graph("avc_only", flvfiles::AvcAac(plan));
    out.Graph("hevc12", HevcFile(kFlvCodecHevc12, false));
    out.Graph("hevc13", HevcFile(kFlvCodecHevc13, false));
    out.Graph("hevc13_start_codes", HevcFile(kFlvCodecHevc13, true));
    out.Graph("h263_adpcm", H263File());
    out.Graph("vp6_pcm", Vp6File(kFlvCodecVp6));
    out.Graph("vp6_alpha_pcm", Vp6File(kFlvCodecVp6Alpha));
    out.Graph("nellymoser_unreliable", UnreliableChainFile());
    // The files of both sets share one name space with those above, so a name used twice would
    // lose a seed.
    for (const auto& files : {RecordingFiles(), EnhancedFiles()}) {
        for (const auto& [name, file] : files) {
            out.Graph(name, file);
        }
    }
}

void AddAmfSeeds(SeedSet& out) {
    // One array that nests objects, number arrays and a mixed array, so a single seed reaches many
    // AMF value types at more than one depth.
    const Bytes metadata = flvtest::Concat(
        {amf::String("onMetaData"),
         amf::EcmaArray(
             {{"duration", amf::Number(12.5)},
              {"stereo", amf::Boolean(true)},
              {"encoder", amf::String("Lavf59")},
              {"none", amf::Null()},
              {"unset", amf::Undefined()},
              {"created", amf::Date(1.6e12, -60)},
              {"keyframes", amf::Object({{"times", amf::NumberArray({0, 2, 4})},
                                         {"filepositions", amf::NumberArray({13, 500, 900})}})},
              {"mixed", amf::StrictArray({amf::String("a"), amf::Object({})})}})});
    constexpr std::uint8_t kNoFailure = 0xFF;
    // The byte goes in front of the same metadata and into the name, where it is printed as a
    // number: metadata_fail255, metadata_fail0, metadata_fail7. The casts are needed for the list
    // to have a single element type.
    for (const std::uint8_t failAt : {kNoFailure, std::uint8_t{0}, std::uint8_t{7}}) {
        out.Add("amf_value", "metadata_fail" + std::to_string(failAt),
                flvtest::Concat({{failAt}, metadata}));
    }
}

void AddHevcSeeds(SeedSet& out) {
    // The bytes parameter is generic because the x265 runs and the cut-out units have different
    // container types.
    const auto add = [&](const std::string& name, std::uint8_t choice, auto bytes) {
        Bytes input = {choice};
        input.insert(input.end(), bytes.begin(), bytes.end());
        out.Add("hevc_parameter_sets", name, input);
    };
    // 0x03 asks for 4-byte lengths, 0x07 for start codes, and 0x01 for 2-byte lengths. The runs
    // are in start-code form, so the choices with bit 2 clear test how length-prefixed reading
    // copes with such data.
    add("x265_cif25", 0x03, hevctest::kX265Cif25);
    add("x265_wxga2997", 0x07, hevctest::kX265Wxga2997);
    add("x265_hd444_sar43", 0x01, hevctest::kX265Hd444Sar43);
    const std::vector<Bytes> units = flvtest::SplitStartCodes(hevctest::kX265Wxga2997);
    // An HEVC NAL header is 2 bytes. Dropping it leaves the payload, which is where the target's
    // direct SPS and VPS parses begin.
    add("wxga_sps_rbsp", 0x03, Bytes(units.at(1).begin() + 2, units.at(1).end()));
    add("wxga_vps_rbsp", 0x03, Bytes(units.at(0).begin() + 2, units.at(0).end()));
}

// The x265 runs in start-code form, and their units behind 1-, 2- and 4-byte lengths (the
// 1-byte chain keeps the units that fit), one walk starting past a leading byte.
void AddNalSeeds(SeedSet& out) {
    const auto add = [&](const std::string& name, std::uint8_t choice, const Bytes& bytes) {
        out.Add("nal_units", name, flvtest::Concat({{choice}, bytes}));
    };
    // Field size 4, walk from byte 0.
    add("x265_cif25_start_codes", 0x04,
        Bytes(hevctest::kX265Cif25.begin(), hevctest::kX265Cif25.end()));
    const std::vector<Bytes> units = flvtest::SplitStartCodes(hevctest::kX265Wxga2997);
    for (const std::size_t fieldSize : {1, 2, 4}) {
        // The extra byte belongs to the walk that starts at 1; the walk from 0 gets the chain
        // without it.
        Bytes chain = {0xEE};
        for (const Bytes& unit : units) {
            // Skips a unit whose size the field can't hold. 300 >> 8 is 1, so a 300-byte unit is
            // left out of the 1-byte chain, while 300 >> 16 is 0 and the 2-byte chain keeps it.
            if (unit.size() >> (8 * fieldSize) != 0) {
                continue;
            }
            // Writes the length from the high byte down: 300 in 2 bytes is 01 2C. The decrement
            // inside the test lets the unsigned counter reach 0 without wrapping.
            for (std::size_t i = fieldSize; i-- > 0;) {
                chain.push_back(static_cast<std::uint8_t>(unit.size() >> (8 * i)));
            }
            chain.insert(chain.end(), unit.begin(), unit.end());
        }
        const auto size = static_cast<std::uint8_t>(fieldSize);
        add("x265_wxga_length" + std::to_string(fieldSize), size,
            Bytes(chain.begin() + 1, chain.end()));
        // The start sits from bit 3 up, so field size 4 gives 0x0C. Started at 0 instead, the walk
        // would take 0xEE as part of a length.
        add("x265_wxga_length" + std::to_string(fieldSize) + "_from1",
            static_cast<std::uint8_t>(size | 1 << 3), chain);
    }
}

// Scripts of every operation over a file of 5000 counting bytes, with each cache size.
void AddByteReaderSeeds(SeedSet& out) {
    Bytes file(5000);
    for (std::size_t i = 0; i < file.size(); ++i) {
        // i * 7 alone repeats every 256 bytes. Adding i >> 8 shifts each block by one (offset 0
        // holds 0, offset 256 holds 1), so a read from the wrong block shows.
        file[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    }
    // Read 1, bits 3, peek 32, bits 5, byte read 38, ue, seek to 7/16, read 1148, se,
    // remaining, seek past the end, read 1.
    const Bytes script = {0x00, 0x42, 0x7F, 0x44, 0x21, 0xA0, 0x8B, 0x1F, 0xC0, 0xE0, 0x9F, 0x00};
    for (std::uint8_t cache = 0; cache < 4; ++cache) {
        // The script's length, 12, stands before it to mark where the script ends and the file
        // begins. It is one byte, so a script must stay under 256 bytes.
        out.Add("byte_reader", "script_cache" + std::to_string(cache),
                flvtest::Concat({{cache, static_cast<std::uint8_t>(script.size())}, script, file}));
    }
}

void AddMpegAudioSeeds(SeedSet& out) {
    // Three whole frames back to back, so after each header the target's seek by frame size lands
    // on the next one. Choice 0x00 tries only the current position, and the second byte picks the
    // 2048-byte cache.
    const Bytes frames = flvtest::Concat({Mp3Frame(0x55), Mp3Frame(0xAA), Mp3Frame(0x00)});
    out.Add("mpeg_audio_header", "mpeg1_layer3", flvtest::Concat({{0x00, 0x00}, frames}));
    // MPEG-2 Layer II, 64 kbit/s, 22.05 kHz, mono; then MPEG 2.5 Layer III, 8 kbit/s, 8 kHz.
    out.Add(
        "mpeg_audio_header", "mpeg2_layer2",
        flvtest::Concat({{0x10, 0x01}, Bytes{0x00, 0x00, 0xFF, 0xF4, 0x80, 0xC0}, Bytes(300, 0)}));
    // 0x21 has bit 0 set, without which MPEG 2.5 is not admitted, and scans 16 bytes further; 0x02
    // picks the 3-byte cache.
    out.Add("mpeg_audio_header", "mpeg25_layer3",
            flvtest::Concat({{0x21, 0x02}, Bytes{0xFF, 0xE3, 0x18, 0xC4}, Bytes(100, 0)}));
}

void AddTextSeeds(SeedSet& out) {
    // Touches many forms of the syntax at once: default and named values, a dword, hex data
    // continued on a second line, escaped quotes, a deleted value, a deleted key and a key with no
    // values.
    out.Add("registry_text", "server",
            "Windows Registry Editor Version 5.00\r\n"
            "\r\n"
            "; the filter's class\r\n"
            "[HKEY_CLASSES_ROOT\\CLSID\\{6B1E42A7-3C58-4F0D-9A21-7E84C3D5B0F6}]\r\n"
            "@=\"Vantrel FLV Splitter\"\r\n"
            "\r\n"
            "[HKEY_CLASSES_ROOT\\CLSID\\{6B1E42A7-3C58-4F0D-9A21-7E84C3D5B0F6}\\"
            "InprocServer32]\r\n"
            "@=\"/opt/vtflv/VTFLVSplitter.ax\"\r\n"
            "\"ThreadingModel\"=\"Both\"\r\n"
            "\"Merit\"=dword:00800001\r\n"
            "\"Pins\"=hex:01,02,\\\r\n"
            "  03,04\r\n"
            "\"Multi\"=hex(7):41,00,00,00,00,00\r\n"
            "\"Quoted\"=\"a \\\"b\\\" \\\\ c\"\r\n"
            "\"Gone\"=-\r\n"
            "\r\n"
            "[-HKEY_CURRENT_USER\\Software\\Old]\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Empty]\r\n");
    // Mixes line endings, spacing around the equals sign, a line without one, quotes of both
    // kinds, and hexadecimal and negative numbers. The first section holds the names the target
    // asks for itself.
    out.Add("ini", "filter",
            "; overrides\n"
            "[Filter]\n"
            "Name = \"My Splitter\" \n"
            "Guid=01234567-89AB-CDEF-0123-456789ABCDEF\n"
            "AMFILTER=1\n"
            "Merit=0x00200000\n"
            "NoValue\n"
            "[other]\r\n"
            "key='quoted'\r\n"
            "Merit=-1\r\n");
    // The size must be passed explicitly: read as a plain string, the text would end at its first
    // zero, after 3 of its 16 bytes. Subtracting 1 drops only the terminator the compiler adds.
    static constexpr char kUtf16[] = "\xFF\xFE[\0F\0]\0\n\0N\0=\0x\0";
    out.Add("ini", "utf16", std::string_view(kUtf16, sizeof(kUtf16) - 1));
}

// Enhanced bodies: each FourCC under a packet type with a body, a ModEx chain with the
// 16-bit size, a command, the multitrack forms. Byte 0 is the kind (1: audio).
void AddEnhancedTagSeeds(SeedSet& out) {
    const auto add = [&out](std::string name, bool audio, const Bytes& body) {
        out.Add("enhanced_tag", std::move(name),
                flvtest::Concat({{audio ? std::uint8_t{1} : std::uint8_t{0}}, body}));
    };
    const Bytes av1c = {0x81, 0x00, 0x0C, 0x00, 0x0A, 0x0B, 0x00, 0x00, 0x00,
                        0x04, 0x3C, 0xFF, 0xBC, 0xDA, 0xF9, 0x00, 0x40};
    const Bytes vp9Key = {0x82, 0x49, 0x83, 0x42, 0x00, 0x15, 0xF0, 0x11, 0xF6, 0x10};
    const Bytes ac3 = {0x0B, 0x77, 0x94, 0x12, 0x1C, 0x40, 0xEB, 0xF8};
    const Bytes opusHead = {'O',  'p', 'u',  's',  'H', 'e', 'a', 'd', 1, 2,
                            0x38, 1,   0x80, 0xBB, 0,   0,   0,   0,   0};
    add("av01_start", false,
        flvtest::EnhancedVideoBody(kFlvFrameKey, kVideoSequenceStart, kFourccAv01, av1c));
    add("vp09_key", false,
        flvtest::EnhancedVideoBody(kFlvFrameKey, kVideoCodedFrames, kFourccVp09, vp9Key));
    // The body is a 4-byte length of 2 and a bare 2-byte NAL header; the 40 is the composition
    // time this packet type carries for HEVC.
    add("hvc1_coded", false,
        flvtest::EnhancedVideoBody(kFlvFrameKey, kVideoCodedFrames, kFourccHvc1,
                                   Bytes{0, 0, 0, 2, 0x26, 0x01}, 40));
    add("command", false, flvtest::EnhancedVideoCommandBody(kVideoCommandStartSeek));
    add("ac3_coded", true, flvtest::EnhancedAudioBody(kAudioCodedFrames, kFourccAc3, ac3));
    add("opus_start", true, flvtest::EnhancedAudioBody(kAudioSequenceStart, kFourccOpus, opusHead));
    // The mask 0x3F has six bits set, to agree with the six channels.
    add("opus_channels", true,
        flvtest::EnhancedAudioBody(kAudioMultichannelConfig, kFourccOpus,
                                   flvtest::MultichannelNative(6, 0x3F)));
    flvtest::EnhancedMessage many;
    many.packetType = kVideoCodedFrames;
    many.multitrackType = kManyTracksManyCodecs;
    // Two extensions are chained before the real packet type. The second has 300 bytes of data,
    // too many for a one-byte size, which brings in the 16-bit form.
    many.modEx = {flvtest::TimestampOffsetNano(250000), {5, Bytes(300, 0)}};
    // Three codecs in one tag, each with its own track number. The AVC packet has a negative
    // composition time, so the signed 24-bit field is covered too.
    many.packets = {{kFourccAv01, 0, {0x12, 0x00}, 0},
                    {kFourccVp08, 1, {0x10, 0x02, 0x00}, 0},
                    {kFourccAvc1, 2, {0, 0, 0, 1, 0x65}, -40}};
    add("video_many_codecs", false, flvtest::EnhancedVideoBody(many));
    flvtest::EnhancedMessage tracks;
    tracks.packetType = kAudioSequenceStart;
    tracks.multitrackType = kManyTracks;
    // The second track has no body, so its size is zero and a reader must still step over it.
    tracks.packets = {{kFourccOpus, 0, opusHead, 0}, {kFourccOpus, 1, {}, 0}};
    add("audio_many_tracks", true, flvtest::EnhancedAudioBody(tracks));
}

} // namespace

std::vector<SeedInput> MakeSeedInputs() {
    SeedSet out;
    AddGraphSeeds(out);
    AddAmfSeeds(out);
    AddHevcSeeds(out);
    AddNalSeeds(out);
    AddByteReaderSeeds(out);
    AddMpegAudioSeeds(out);
    AddTextSeeds(out);
    AddEnhancedTagSeeds(out);
    // The move is needed because a member of a local object isn't moved implicitly on return;
    // without it the whole set would be copied.
    return std::move(out.inputs);
}
