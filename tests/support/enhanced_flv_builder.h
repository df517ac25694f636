// Enhanced FLV tag bodies for fixtures: the extended video and audio headers with ModEx
// chains (the 16-bit size escape included), video commands, the three multitrack forms,
// and the MultichannelConfig and colorInfo bodies. The bodies go into FlvBuilder::Tag.
#pragma once

#include "flv/enhanced_flv_format.h"
#include "tests/support/amf_writer.h"
#include "tests/support/byte_writer.h"

#include <optional>
#include <vector>

namespace flvtest {

// One ModEx entry: its type and data (1 to 65,536 bytes; 256 and more take the escape).
struct ModEx {
    std::uint8_t type = kModExTimestampOffsetNano;
    Bytes data;
};
// TimestampOffsetNano: the offset in 3 bytes.
ModEx TimestampOffsetNano(std::uint32_t nanoseconds);

// One track's packet. For CodedFrames of avc1, hvc1 and vvc1 the composition offset is
// written in front of `payload`.
struct EnhancedPacket {
    std::uint32_t fourcc = kFourccAvc1;
    std::uint8_t trackId = 0;
    Bytes payload;
    std::int32_t compositionMs = 0;
};

struct EnhancedMessage {
    std::uint8_t frameType = kFlvFrameKey; // video only
    std::uint8_t packetType = 0;           // EnhancedVideoPacketType or EnhancedAudioPacketType
    std::vector<ModEx> modEx;
    // EnhancedMultitrackType; none for a plain message of one packet.
    std::optional<std::uint8_t> multitrackType;
    // One packet, or the tracks of a multitrack message (ManyTracks shares the first's FourCC).
    std::vector<EnhancedPacket> packets;
};

Bytes EnhancedVideoBody(const EnhancedMessage& message);
Bytes EnhancedAudioBody(const EnhancedMessage& message);
// A plain message of one packet on track 0.
Bytes EnhancedVideoBody(std::uint8_t frameType, std::uint8_t packetType, std::uint32_t fourcc,
                        const Bytes& payload, std::int32_t compositionMs = 0);
Bytes EnhancedAudioBody(std::uint8_t packetType, std::uint32_t fourcc, const Bytes& payload);
// A video command frame (EnhancedVideoCommand), after an optional ModEx chain.
Bytes EnhancedVideoCommandBody(std::uint8_t command, const std::vector<ModEx>& modEx = {});

// MultichannelConfig bodies: unspecified order, the native mask, a custom map.
Bytes MultichannelUnspecified(std::uint8_t channels);
Bytes MultichannelNative(std::uint8_t channels, std::uint32_t mask);
Bytes MultichannelCustom(const std::vector<std::uint8_t>& map);

// The Metadata packet body: "colorInfo" and its object (an empty list gives `{}`).
Bytes ColorInfoMetadata(const std::vector<amf::Property>& colorInfo);

} // namespace flvtest
