// Where a seek must start, derived from FFmpeg's packet listing.
#include "tests/conformance/seek_expectation.h"

#include "platform/sdk/reference_time_units.h"
#include "tests/conformance/packet_comparison.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The last packet with a decoding time at or before `ms` (and a key flag when `keyOnly`),
// else the first such packet of the file.
const PeerPacket* AtOrBefore(const std::vector<PeerPacket>& packets, std::int64_t ms,
                             bool keyOnly) {
    const PeerPacket* found = nullptr;
    for (const PeerPacket& p : packets) {
        if (keyOnly && !p.key) {
            continue;
        }
        if (p.dtsMs <= ms || !found) {
            found = &p;
        }
        if (p.dtsMs > ms) {
            break;
        }
    }
    return found;
}

const PeerPacket* FirstFrom(const std::vector<PeerPacket>& packets, std::uint64_t pos) {
    const auto it = std::find_if(packets.begin(), packets.end(),
                                 [pos](const PeerPacket& p) { return p.pos >= pos; });
    return it == packets.end() ? nullptr : &*it;
}

const OurSample* FirstOf(const std::vector<OurSample>& samples, const char* pin) {
    const auto it = std::find_if(samples.begin(), samples.end(),
                                 [pin](const OurSample& s) { return s.pin == pin; });
    return it == samples.end() ? nullptr : &*it;
}

void ExpectStartsWith(const OurSample* ours, const PeerPacket* theirs,
                      std::uint32_t firstTimestampMs, std::int64_t targetMs) {
    ASSERT_EQ(ours != nullptr, theirs != nullptr);
    if (!theirs) {
        return;
    }
    EXPECT_EQ(ours->md5, theirs->md5) << "FFmpeg's packet at " << theirs->dtsMs << " ms";
    EXPECT_EQ(ours->start, SampleTime(*theirs, firstTimestampMs) - targetMs * kReferenceTimePerMs);
}

} // namespace

SeekStart ExpectedSeekStart(const std::vector<PeerPacket>& video,
                            const std::vector<PeerPacket>& audio, std::int64_t targetMs,
                            const SeekRules& rules) {
    // Without video the seek lands on the last audio tag at or before the target.
    if (video.empty()) {
        return {nullptr, AtOrBefore(audio, targetMs, false)};
    }
    const PeerPacket* key = AtOrBefore(video, targetMs, true);
    const PeerPacket* lastAudio = AtOrBefore(audio, targetMs, false);
    // A target before the video begins: the audio plays from the target, and the video joins
    // at its first keyframe. FFmpeg would start both there and lose the audio in between.
    if (key->dtsMs > targetMs) {
        return {key, lastAudio};
    }
    if (rules.earlierAudioAllowed && lastAudio && lastAudio->pos < key->pos) {
        return {key, lastAudio, true};
    }
    return {key, FirstFrom(audio, key->pos)};
}

std::string SecondsText(std::int64_t ms) {
    return std::to_string(ms / 1000) + "." + std::to_string(1000 + ms % 1000).substr(1);
}

void ExpectSeekStart(const std::vector<OurSample>& ours, const SeekStart& expected,
                     std::uint32_t firstTimestampMs, std::int64_t targetMs) {
    {
        SCOPED_TRACE("video");
        ExpectStartsWith(FirstOf(ours, "Video"), expected.video, firstTimestampMs, targetMs);
    }
    SCOPED_TRACE("audio");
    ExpectStartsWith(FirstOf(ours, "Audio"), expected.audio, firstTimestampMs, targetMs);
}
