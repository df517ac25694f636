// Wrapping FFmpeg's encoded streams into enhanced FLV with the project's writer.
#include "tests/conformance/enhanced_wrapping.h"

#include "flv/enhanced_flv_format.h"
#include "platform/sdk/reference_time_units.h"
#include "tests/support/enhanced_flv_builder.h"
#include "tests/support/flv_builder.h"
#include "tests/tools/support/flvsplit_fixture.h"
#include "tests/tools/support/source_stream.h"

#include <algorithm>
#include <limits>

namespace {

using flvtest::Bytes;

// Turns the packets of FFmpeg's encoded files into one FLV file, and records what a reader should
// get back from it. Each segment is shifted to its start time, its packets are framed as legacy
// tags or enhanced messages, and the expected size, hash, key flag and time go into a list per
// pin. Tags collect in any order and are sorted only at the end. ManyTracks items wait in groups,
// because their messages can be built only once all tracks have been read.
constexpr std::int64_t kNsPerMs = 1000000;
constexpr std::int64_t kNsPerReferenceTime = 100;

// Script data first, then configurations, then frames, among tags of one millisecond.
enum Phase { kPhaseScript, kPhaseConfiguration, kPhaseFrames };

// A finished tag body with its sort key. Tags are ordered by ms and then by phase, so a
// configuration at 1000 ms comes before a frame at 1000 ms.
struct PendingTag {
    std::uint8_t type = 0;
    std::uint32_t ms = 0;
    Phase phase = kPhaseFrames;
    Bytes body;
};

// One enhanced packet of a track, before it is framed into a message.
struct Item {
    std::uint32_t ms = 0;
    // The part of the time below a millisecond, sent as a timestamp offset beside the tag's whole
    // milliseconds.
    std::uint32_t nano = 0;
    Phase phase = kPhaseFrames;
    // Configuration items keep this default, so a video SequenceStart is marked as a key frame.
    std::uint8_t frameType = kFlvFrameKey;
    std::uint8_t packetType = 0;
    flvtest::EnhancedPacket packet;
};

// Only these codecs get a composition time in their coded frames. For the others the tag time has
// to be the presentation time itself.
bool HasComposition(std::uint32_t fourcc) {
    return fourcc == kFourccAvc1 || fourcc == kFourccHvc1 || fourcc == kFourccVvc1;
}

// VPCodecConfigurationRecord (VP Codec ISO Media File Format Binding 2.2) of the corpus's
// 8-bit 4:2:0 streams: profile 0, level 1, colocated chroma, limited range, colour
// unspecified; with or without the box's version and flags in front, as writers differ.
Bytes VpConfig(bool withVersion) {
    flvtest::ByteWriter out;
    if (withVersion) {
        // Version 1 in the top byte, followed by 24 bits of flags, all 0.
        out.U32(0x01000000);
    }
    constexpr std::uint32_t kBitDepthChromaRange = (8 << 4) | (1 << 1);
    constexpr std::uint32_t kUnspecified = 2;
    // The third byte is 0x82: bit depth 8 in the upper four bits, chroma subsampling 1 in the next
    // three, and 0 for limited range in the lowest.
    out.U8(0).U8(10).U8(kBitDepthChromaRange).U8(kUnspecified).U8(kUnspecified).U8(kUnspecified);
    // The size of the codec initialisation data, which is empty for VP8 and VP9.
    out.U16(0);
    return out.Take();
}

// The SequenceStart payload; none for codecs written without one.
std::optional<Bytes> SequenceStart(std::uint32_t fourcc, const SourceStream& stream) {
    // The result has three cases: no value means no message at all, empty bytes mean a message
    // without payload, and anything else is the payload. By default the container's extradata is
    // passed on as it is.
    switch (fourcc) {
    case kFourccVp08:
        return VpConfig(false);
    case kFourccVp09:
        return VpConfig(true);
    case kFourccFlac: {
        // The marker and the STREAMINFO block with its header (the last metadata block).
        constexpr std::uint32_t kLastStreamInfoHeader = 0x80000022;
        // In the header the top bit marks the last block, type 0 is STREAMINFO, and the length
        // 0x22 is 34 bytes. The extradata must therefore be the bare 34-byte block.
        flvtest::ByteWriter out;
        out.Text("fLaC").U32(kLastStreamInfoHeader).Append(stream.extradata);
        return out.Take();
    }
    case kFourccEac3:
        return Bytes{}; // empty: the frame headers give the format
    case kFourccAc3:
    case kFourccMp3:
        return std::nullopt;
    default:
        return stream.extradata;
    }
}

// Add all tracks first, then call Finish once: it moves the expected samples out, and the origin
// it subtracts is known only after the last track.
class Wrapper {
public:
    explicit Wrapper(const std::filesystem::path& scratch) : scratch(scratch) {}

    void AddTrack(const TrackRecipe& track) {
        for (const TrackSegment& segment : track.segments) {
            const std::filesystem::path file = GeneratedMedia(segment.source, segment.recipe);
            const SourceStream stream = ReadSourceStream(file, scratch);
            if (stream.packets.empty()) {
                return;
            }
            AddSegment(track, segment, stream);
        }
    }

    WrappedFile Finish(const EnhancedCorpusEntry& entry) {
        WrappedFile made;
        std::uint8_t flags = 0;
        for (const TrackRecipe& track : entry.tracks) {
            // The type flags of the FLV header: bit 0 announces video and bit 2 audio.
            flags |= track.kind == kFlvTagVideo ? 0x01 : 0x04;
        }
        // The grouped items must become tags before the sort, or they would land behind all the
        // others.
        FrameManyTracks(kFlvTagVideo);
        FrameManyTracks(kFlvTagAudio);
        // The sort must be stable. Tags of equal time and phase keep the order they were added in,
        // which preserves the decoding order within a track.
        std::stable_sort(tags.begin(), tags.end(), [](const PendingTag& a, const PendingTag& b) {
            return a.ms != b.ms ? a.ms < b.ms : a.phase < b.phase;
        });
        flvtest::FlvBuilder builder(kFlvHeaderSize, 1, flags);
        if (!entry.metadata.empty()) {
            builder.Script("onMetaData", entry.metadata);
        }
        for (const PendingTag& tag : tags) {
            builder.Tag(tag.type, tag.ms, tag.body);
        }
        made.flv = builder.Build();
        for (auto& [pin, samples] : expected) {
            for (ExpectedSample& sample : samples) {
                // Expected times are counted from the earliest first packet of any segment. With
                // an origin of 1000 ms, a sample at 1040 ms is expected at 40 ms. The origin is
                // widened first so that the product is computed in 64 bits.
                sample.start -= std::int64_t{originMs} * kReferenceTimePerMs;
            }
        }
        made.expected = std::move(expected);
        return made;
    }

private:
    void AddSegment(const TrackRecipe& track, const TrackSegment& segment,
                    const SourceStream& stream) {
        std::int64_t firstDts = std::numeric_limits<std::int64_t>::max();
        for (const SourcePacket& p : stream.packets) {
            firstDts = std::min(firstDts, p.dtsNs);
        }
        // Moves the smallest decoding time to startMs. If it is -80 ms and startMs is 1000, the
        // shift is 1080 ms. No shifted decoding time is then negative, which the unsigned tag
        // times rely on.
        const std::int64_t shift = std::int64_t{segment.startMs} * kNsPerMs - firstDts;
        // The configuration gets the same millisecond as the first frame, and its phase places it
        // in front.
        AddConfiguration(track, segment, stream);
        bool first = true;
        for (const SourcePacket& p : stream.packets) {
            const std::int64_t pts = p.ptsNs + shift;
            const std::int64_t dts = p.dtsNs + shift;
            const auto ms = static_cast<std::uint32_t>(dts / kNsPerMs);
            if (first) {
                originMs = std::min(originMs, ms);
                first = false;
            }
            const bool legacy = segment.form == TrackForm::kLegacy;
            // Legacy tags hold whole milliseconds; the enhanced header keeps the nanoseconds.
            const std::int64_t start =
                legacy ? pts / kNsPerMs * kReferenceTimePerMs : pts / kNsPerReferenceTime;
            // Recorded in packet order and still without the origin subtracted. A presentation
            // time of 23,219,954 ns is expected as 232,199 units in enhanced form, but as 23 ms,
            // or 230,000 units, in a legacy tag.
            expected[track.pin].push_back({p.data.size(), false, p.md5, start, p.key});
            if (legacy) {
                // Both times are cut to milliseconds before subtracting, so that tag time plus
                // composition gives the expected time exactly. For a presentation time of 83.4 ms
                // and a decoding time of 40.7 ms this is 83 - 40 = 43, whereas cutting the
                // difference of 42.7 would give 42 and end at 82.
                AddLegacyFrame(track.kind, ms, static_cast<std::int32_t>(pts / kNsPerMs - ms), p);
            } else {
                AddEnhancedFrame(track, segment, ms, pts, dts, p);
            }
        }
    }

    void AddConfiguration(const TrackRecipe& track, const TrackSegment& segment,
                          const SourceStream& stream) {
        if (segment.form == TrackForm::kLegacy) {
            flvtest::ByteWriter body;
            if (track.kind == kFlvTagVideo) {
                // The first byte is 0x17, a key frame with CodecID 7. A sequence header has no
                // presentation time of its own, so its composition time is 0.
                body.U8((kFlvFrameKey << 4) | kFlvCodecAvc).U8(kFlvAvcSequenceHeader).U24(0);
            } else {
                body.U8(LegacyAacByte()).U8(kFlvAacSequenceHeader);
            }
            body.Append(stream.extradata);
            tags.push_back({track.kind, segment.startMs, kPhaseConfiguration, body.Take()});
            return;
        }
        const std::optional<Bytes> config = SequenceStart(segment.fourcc, stream);
        // Codecs without a SequenceStart begin directly with their frames.
        if (!config) {
            return;
        }
        Item item;
        item.ms = segment.startMs;
        item.phase = kPhaseConfiguration;
        item.packetType = 0; // SequenceStart of both kinds
        item.packet = {segment.fourcc, track.trackId, *config, 0};
        // Configurations take the same route as frames, so for ManyTracks they become the first
        // item of each track and share one message.
        Emit(track.kind, segment.form, item);
    }

    static std::uint8_t LegacyAacByte() {
        constexpr std::uint8_t kRate44k = 3, kSize16 = 1, kStereo = 1;
        // The byte is 0xAF: format 10, then 44 kHz, 16 bits and stereo. FLV fixes these last three
        // for AAC, and the real values come from the sequence header.
        return static_cast<std::uint8_t>((kFlvSoundAac << 4) | (kRate44k << 2) | (kSize16 << 1) |
                                         kStereo);
    }

    void AddLegacyFrame(FlvTagType kind, std::uint32_t ms, std::int32_t compositionMs,
                        const SourcePacket& p) {
        flvtest::ByteWriter body;
        if (kind == kFlvTagVideo) {
            const std::uint8_t frame = p.key ? kFlvFrameKey : kFlvFrameInter;
            body.U8((frame << 4) | kFlvCodecAvc).U8(kFlvAvcNalu);
            // The field is a signed 24-bit number, so the mask keeps the low three bytes of the
            // two's complement: -40 becomes 0xFFFFD8.
            body.U24(static_cast<std::uint32_t>(compositionMs) & 0xFFFFFF);
        } else {
            body.U8(LegacyAacByte()).U8(kFlvAacRaw);
        }
        body.Append(p.data);
        tags.push_back({kind, ms, kPhaseFrames, body.Take()});
    }

    void AddEnhancedFrame(const TrackRecipe& track, const TrackSegment& segment, std::uint32_t ms,
                          std::int64_t pts, std::int64_t dts, const SourcePacket& p) {
        Item item;
        item.frameType = p.key ? kFlvFrameKey : kFlvFrameInter;
        const bool video = track.kind == kFlvTagVideo;
        const bool composition = video && HasComposition(segment.fourcc);
        // A codec without a composition field has nowhere to store a second time, so a reordered
        // packet cannot be represented and fails the test.
        EXPECT_TRUE(composition || pts == dts) << segment.source << ": reordered " << pts;
        // Without a composition field the tag time is the presentation time.
        item.ms = composition ? ms : static_cast<std::uint32_t>(pts / kNsPerMs);
        // The distance from the tag time to the presentation time, split below into whole
        // milliseconds and a rest. With decoding at 40.7 ms and presentation at 83.4 ms the tag
        // says 40, the composition time 43 and the nanosecond offset 400,000. The presentation
        // time must not lie before the tag time, as the rest is stored unsigned.
        const std::int64_t offset = pts - std::int64_t{item.ms} * kNsPerMs;
        item.nano = static_cast<std::uint32_t>(offset % kNsPerMs);
        const auto compositionMs = static_cast<std::int32_t>(offset / kNsPerMs);
        // CodedFramesX where the offset is 0, as writers save its three bytes.
        item.packetType = !video                              ? std::uint8_t{kAudioCodedFrames}
                          : composition && compositionMs == 0 ? std::uint8_t{kVideoCodedFramesX}
                                                              : std::uint8_t{kVideoCodedFrames};
        item.packet = {segment.fourcc, track.trackId, p.data, compositionMs};
        Emit(track.kind, segment.form, item);
    }

    void Emit(FlvTagType kind, TrackForm form, const Item& item) {
        if (form == TrackForm::kManyTracks) {
            // Held back until FrameManyTracks, since the matching packets of the other tracks may
            // not have been read yet.
            grouped[kind][item.packet.trackId].push_back(item);
            return;
        }
        flvtest::EnhancedMessage message = Message(item);
        if (form == TrackForm::kOneTrack) {
            message.multitrackType = kOneTrack;
        }
        tags.push_back({kind, item.ms, item.phase, Body(kind, message)});
    }

    static flvtest::EnhancedMessage Message(const Item& item) {
        flvtest::EnhancedMessage message;
        message.frameType = item.frameType;
        message.packetType = item.packetType;
        // The offset modifier is added only when needed, so a packet on a whole millisecond
        // carries none.
        if (item.nano != 0) {
            message.modEx = {flvtest::TimestampOffsetNano(item.nano)};
        }
        message.packets = {item.packet};
        return message;
    }

    static Bytes Body(FlvTagType kind, const flvtest::EnhancedMessage& message) {
        return kind == kFlvTagVideo ? flvtest::EnhancedVideoBody(message)
                                    : flvtest::EnhancedAudioBody(message);
    }

    // The i-th item of every ManyTracks track of the kind in one message: the tracks must
    // share their times, as tracks of one encoder setting do.
    void FrameManyTracks(FlvTagType kind) {
        // Indexing creates an empty group when the kind has no ManyTracks tracks, and the function
        // then returns without adding a tag.
        const auto& tracks = grouped[kind];
        if (tracks.empty()) {
            return;
        }
        // The map is ordered by track id, so the lowest id comes first. It sets the number of
        // messages and the time that the other tracks must match.
        const std::vector<Item>& first = tracks.begin()->second;
        for (std::size_t i = 0; i < first.size(); ++i) {
            // Frame type, packet type and time offset are shared by the whole message and come
            // from the first track. Its packet is cleared and added again in the loop, so that the
            // tracks stand in order of their ids.
            flvtest::EnhancedMessage message = Message(first[i]);
            message.multitrackType = kManyTracks;
            message.packets.clear();
            for (const auto& [id, items] : tracks) {
                if (i >= items.size() || items[i].ms != first[i].ms ||
                    items[i].nano != first[i].nano) {
                    // One message has one time, so a track that is shorter or out of step cannot
                    // be included. The failure is recorded and no further messages of this kind
                    // are framed.
                    ADD_FAILURE() << "track " << unsigned{id} << " item " << i
                                  << " is not at the time of track "
                                  << unsigned{first[i].packet.trackId};
                    return;
                }
                message.packets.push_back(items[i].packet);
            }
            tags.push_back({kind, first[i].ms, first[i].phase, Body(kind, message)});
        }
    }

    std::filesystem::path scratch;
    std::vector<PendingTag> tags;
    std::map<FlvTagType, std::map<std::uint8_t, std::vector<Item>>> grouped;
    // Keyed by pin, so the segments of one track continue the same list.
    std::map<std::string, std::vector<ExpectedSample>> expected;
    // Starts at the maximum so that the first packet read replaces it. If no packet is read it
    // stays there, but then there are no expected samples to subtract it from.
    std::uint32_t originMs = std::numeric_limits<std::uint32_t>::max();
};

} // namespace

WrappedFile WrapEnhancedEntry(const EnhancedCorpusEntry& entry,
                              const std::filesystem::path& scratch) {
    // The order of the tracks in the entry decides the order of tags that share a time and phase.
    Wrapper wrapper(scratch);
    for (const TrackRecipe& track : entry.tracks) {
        wrapper.AddTrack(track);
    }
    return wrapper.Finish(entry);
}
