// Where a seek must start, read from FFmpeg's packet listing: the keyframe at or before the
// target and the audio packet FFmpeg resumes with there (the audio at the target when the
// video begins later), under the known differences that apply to the file.
#pragma once

#include "tests/conformance/our_samples.h"
#include "tests/conformance/peer_packets.h"

#include <cstdint>
#include <string>
#include <vector>

struct SeekRules {
    bool earlierAudioAllowed = false; // Difference::kScanSeekStartsAtEarlierAudio
};

struct SeekStart {
    const PeerPacket* video = nullptr; // none for a file without video
    const PeerPacket* audio = nullptr; // none for a file without audio
    bool earlierAudio = false;         // the audio starts before the keyframe
};

// `targetMs` is a tag time. `video` and `audio` are FFmpeg's packets of each stream in file
// order; they must outlive the result.
SeekStart ExpectedSeekStart(const std::vector<PeerPacket>& video,
                            const std::vector<PeerPacket>& audio, std::int64_t targetMs,
                            const SeekRules& rules);

// `--start` text for a target: seconds with three decimals.
std::string SecondsText(std::int64_t ms);

// The first video and audio samples of `ours` (a playback after a seek to `targetMs`) are
// the expected packets, with their times from the segment start.
void ExpectSeekStart(const std::vector<OurSample>& ours, const SeekStart& expected,
                     std::uint32_t firstTimestampMs, std::int64_t targetMs);
