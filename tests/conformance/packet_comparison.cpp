// Comparing one stream sample by sample: what FFmpeg's packets say we must deliver.
#include "tests/conformance/packet_comparison.h"

#include "flv/flv_format.h"
#include "platform/sdk/reference_time_units.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Packet type and composition time, which FFmpeg leaves in front of an unknown codec's data.
constexpr std::uint64_t kNalHeaderBytes = 4;
// One lost sample shifts every later pair, so the report stops after this many.
constexpr int kMismatchesShown = 5;

// Any packet type other than coded pictures counts, the end of sequence included. This holds only
// for codecs that have a packet type byte, so it is used only when peerKeepsNalHeader is set.
bool IsSequenceHeader(const FlvTagSummary& tag) {
    return tag.type == kFlvTagVideo && tag.packetType != kFlvAvcNalu;
}

std::string Describe(const ExpectedSample& e) {
    return "size " + std::string(e.sizeIsMinimum ? "above " : "") + std::to_string(e.size) +
           " md5 " + e.md5.value_or("-") + " start " + std::to_string(e.start) +
           (e.sync ? " sync" : "");
}

std::string Describe(const OurSample& s) {
    return "size " + std::to_string(s.size) + " md5 " + s.md5 + " start " +
           (s.start ? std::to_string(*s.start) : "none") + (s.sync ? " sync" : "");
}

// A minimum size must be exceeded, not just reached. A missing expected hash is not compared, but
// a sample without a time never matches, since an expected sample always has one.
bool Matches(const OurSample& ours, const ExpectedSample& expected) {
    const bool size =
        expected.sizeIsMinimum ? ours.size > expected.size : ours.size == expected.size;
    return size && (!expected.md5 || ours.md5 == *expected.md5) && ours.start == expected.start &&
           ours.sync == expected.sync;
}

} // namespace

// With a first timestamp of 40 ms, a packet at 1080 ms starts at 1040 ms, or 10,400,000 units. The
// subtraction is signed, so a packet before the first timestamp gets a negative time.
std::int64_t SampleTime(const PeerPacket& packet, std::uint32_t firstTimestampMs) {
    return (packet.ptsMs - std::int64_t{firstTimestampMs}) * kReferenceTimePerMs;
}

std::vector<ExpectedSample> ExpectedSamples(const std::vector<PeerPacket>& peer,
                                            std::span<const FlvTagSummary> tags,
                                            std::uint32_t firstTimestampMs,
                                            const PeerQuirks& quirks) {
    // ffprobe's packet position is the offset of the tag header, so it serves as the key. The
    // pointers refer into `tags`, which outlives the map.
    std::map<std::uint64_t, const FlvTagSummary*> tagAt;
    for (const FlvTagSummary& tag : tags) {
        tagAt[tag.tagStart] = &tag;
    }
    std::vector<ExpectedSample> expected;
    for (const PeerPacket& p : peer) {
        ExpectedSample e{p.size, false, p.md5, SampleTime(p, firstTimestampMs), p.key};
        if (quirks.peerKeepsNalHeader) {
            const auto tag = tagAt.find(p.pos);
            EXPECT_NE(tag, tagAt.end()) << "no tag at " << p.pos;
            // FFmpeg lists sequence headers as packets but we deliver no sample for them, so
            // keeping them would shift all later pairs by one.
            if (tag == tagAt.end() || IsSequenceHeader(*tag->second)) {
                continue;
            }
            EXPECT_GE(p.size, kNalHeaderBytes);
            e.size -= kNalHeaderBytes;
            // FFmpeg's hash covers the 4 extra bytes too, so it cannot be compared with ours; a
            // packet of 104 bytes is expected as 100 bytes with no hash.
            e.md5.reset();
        }
        expected.push_back(e);
    }
    // Done after the loop, so that the first entry is the first real sample and not a sequence
    // header, and its size is already reduced where that applies.
    if (quirks.parameterSetsFirst && !expected.empty()) {
        expected.front().sizeIsMinimum = true;
        expected.front().md5.reset();
    }
    return expected;
}

void ExpectSameSamples(const std::vector<OurSample>& ours,
                       const std::vector<ExpectedSample>& expected) {
    // A wrong count does not end the check: the pairs that both lists have are still compared,
    // which shows where they part.
    EXPECT_EQ(ours.size(), expected.size()) << "sample count";
    int shown = 0;
    for (std::size_t i = 0; i < std::min(ours.size(), expected.size()); ++i) {
        if (Matches(ours[i], expected[i])) {
            continue;
        }
        ADD_FAILURE() << "sample " << i << ": ours " << Describe(ours[i]) << ", FFmpeg's "
                      << Describe(expected[i]);
        if (++shown == kMismatchesShown) {
            break;
        }
    }
}
