// Live-recording patterns made from FFmpeg's files: their tags rewritten with the project's
// writer at new times, as a server records a publisher that reconnects, a writer that drops
// the extended timestamp byte, or a pause of an hour.
#pragma once

#include "tests/conformance/flv_tag_walk.h"
#include "tests/conformance/peer_packets.h"
#include "tests/support/flv_builder.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// Appends the audio and video tags of the FLV `file` (its metadata left out: it would tell of
// that file alone) with `shiftMs` added to their times; with `only24Bits` the times are
// written without their extended byte, as a writer that ignores it does. Returns where the
// first record appended begins.
std::size_t AppendShiftedTags(flvtest::FlvBuilder& out, std::span<const std::uint8_t> file,
                              std::int64_t shiftMs, bool only24Bits = false);

// The time of the latest audio or video tag of the FLV `file`.
std::uint32_t LastTagTime(std::span<const std::uint8_t> file);

// FFmpeg's packets with a repair's offset added to their times: `offsetMs` of each packet.
std::vector<PeerPacket> Repaired(const std::vector<PeerPacket>& packets,
                                 const std::function<std::int64_t(const PeerPacket&)>& offsetMs);
