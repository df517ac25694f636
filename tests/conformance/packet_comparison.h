// The sample-by-sample comparison of one stream: what FFmpeg's packets say we must deliver,
// and the check of what we delivered against it.
#pragma once

#include "tests/conformance/flv_tag_walk.h"
#include "tests/conformance/our_samples.h"
#include "tests/conformance/peer_packets.h"

#include <optional>
#include <span>

struct ExpectedSample {
    std::uint64_t size = 0;
    bool sizeIsMinimum = false;     // ours holds more than this
    std::optional<std::string> md5; // none: the payload is checked elsewhere
    std::int64_t start = 0;         // 100-ns units
    bool sync = false;
};

// Our sample time for a packet: its presentation time from `firstTimestampMs`, in 100-ns
// units.
std::int64_t SampleTime(const PeerPacket& packet, std::uint32_t firstTimestampMs);

struct PeerQuirks {
    // Without the sequence headers and the 4 bytes FFmpeg leaves in every packet (the tags
    // tell which packets are sequence headers).
    bool peerKeepsNalHeader = false;
    // The first sample holds more than FFmpeg's first packet.
    bool parameterSetsFirst = false;
};

// FFmpeg's packets of one stream as our samples.
std::vector<ExpectedSample> ExpectedSamples(const std::vector<PeerPacket>& peer,
                                            std::span<const FlvTagSummary> tags,
                                            std::uint32_t firstTimestampMs,
                                            const PeerQuirks& quirks);

// Same count, sizes, hashes, times and key flags; reports the first few mismatches.
void ExpectSameSamples(const std::vector<OurSample>& ours,
                       const std::vector<ExpectedSample>& expected);
