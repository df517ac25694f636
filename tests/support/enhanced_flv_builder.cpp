// Writing enhanced FLV tag bodies for fixtures.
#include "tests/support/enhanced_flv_builder.h"

namespace flvtest {

namespace {

bool WritesComposition(std::uint8_t packetType, std::uint32_t fourcc) {
    return packetType == kVideoCodedFrames &&
           (fourcc == kFourccAvc1 || fourcc == kFourccHvc1 || fourcc == kFourccVvc1);
}

// The size is stored minus one, so an entry needs at least one byte of data. With 256 bytes the
// escape applies: FF, then 00 FF as the 16-bit size minus one.
void WriteModEx(ByteWriter& out, const ModEx& entry, std::uint8_t nextPacketType) {
    const std::size_t size = entry.data.size();
    if (size >= kModExEscapedSize) {
        out.U8(kModExEscapedSize - 1).U16(static_cast<std::uint32_t>(size - 1));
    } else {
        out.U8(static_cast<std::uint32_t>(size - 1));
    }
    // The type sits in the high four bits and the type of what follows in the low four. This is
    // how a reader learns whether another entry comes next.
    out.Append(entry.data).U8(static_cast<std::uint32_t>((entry.type << 4) | nextPacketType));
}

// The ModEx chain after the first byte; its last entry names `packetType`.
void WriteModExChain(ByteWriter& out, const std::vector<ModEx>& chain, std::uint8_t modExType,
                     std::uint8_t packetType) {
    // With two entries the first names ModEx again and the second names the packet type. An empty
    // chain writes nothing, so the first byte of the body has to name the packet type itself.
    for (std::size_t i = 0; i < chain.size(); ++i) {
        WriteModEx(out, chain[i], i + 1 < chain.size() ? modExType : packetType);
    }
}

void WritePacketBody(ByteWriter& out, std::uint8_t packetType, const EnhancedPacket& packet,
                     bool video) {
    if (video && WritesComposition(packetType, packet.fourcc)) {
        // Masking keeps a negative offset in 24-bit two's complement: -1 is written as FF FF FF.
        out.U24(static_cast<std::uint32_t>(packet.compositionMs) & 0xFFFFFF);
    }
    out.Append(packet.payload);
}

// The body is written to a scratch buffer and measured, so the size always agrees with
// WritePacketBody, the three composition bytes included.
std::size_t PacketBodySize(std::uint8_t packetType, const EnhancedPacket& packet, bool video) {
    ByteWriter body;
    WritePacketBody(body, packetType, packet, video);
    return body.Size();
}

// After the first byte (and the ModEx chain): the multitrack byte, FourCCs and the tracks.
void WriteTracks(ByteWriter& out, const EnhancedMessage& message, bool video) {
    // A message without packets falls back on this default packet, whose FourCC is written with an
    // empty payload. It must outlive the reference below.
    const EnhancedPacket none;
    const EnhancedPacket& first = message.packets.empty() ? none : message.packets.front();
    if (!message.multitrackType) {
        out.U32(first.fourcc);
        WritePacketBody(out, message.packetType, first, video);
        return;
    }
    const std::uint8_t type = *message.multitrackType;
    // The byte before this one only says Multitrack, so the real packet type goes into the low
    // four bits here, under the multitrack type.
    out.U8(static_cast<std::uint32_t>((type << 4) | message.packetType));
    // Tracks that share a codec name it once, ahead of the first track; with many codecs each
    // track carries its own FourCC before its id.
    if (type != kManyTracksManyCodecs) {
        out.U32(first.fourcc);
    }
    for (const EnhancedPacket& packet : message.packets) {
        if (type == kManyTracksManyCodecs) {
            out.U32(packet.fourcc);
        }
        out.U8(packet.trackId);
        // A single track has no size field, as its body runs to the end of the message. Several
        // tracks need the size to find where the next one starts.
        if (type != kOneTrack) {
            out.U24(static_cast<std::uint32_t>(PacketBodySize(message.packetType, packet, video)));
        }
        WritePacketBody(out, message.packetType, packet, video);
    }
}

Bytes Body(const EnhancedMessage& message, bool video) {
    const std::uint8_t modExType = video ? std::uint8_t{kVideoModEx} : std::uint8_t{kAudioModEx};
    const std::uint8_t multitrack =
        video ? std::uint8_t{kVideoMultitrack} : std::uint8_t{kAudioMultitrack};
    // The type due after any ModEx entries is Multitrack for a multitrack message, and the packet
    // type otherwise. It goes into the first byte when there is no chain, and into the last ModEx
    // entry when there is one.
    const std::uint8_t afterModEx = message.multitrackType ? multitrack : message.packetType;
    const std::uint8_t firstType = message.modEx.empty() ? afterModEx : modExType;
    ByteWriter out;
    if (video) {
        // The frame type is masked so that it cannot spill into the flag bit above it.
        out.U8(kEnhancedVideoFlag | ((message.frameType & kEnhancedFrameTypeMask) << 4) |
               firstType);
    } else {
        out.U8((kEnhancedSoundFormat << 4) | firstType);
    }
    WriteModExChain(out, message.modEx, modExType, afterModEx);
    WriteTracks(out, message, video);
    return out.Take();
}

} // namespace

ModEx TimestampOffsetNano(std::uint32_t nanoseconds) {
    ByteWriter data;
    // Three bytes hold offsets up to 16,777,215; higher bits are dropped.
    data.U24(nanoseconds);
    return {kModExTimestampOffsetNano, data.Take()};
}

Bytes EnhancedVideoBody(const EnhancedMessage& message) {
    return Body(message, true);
}

Bytes EnhancedAudioBody(const EnhancedMessage& message) {
    return Body(message, false);
}

Bytes EnhancedVideoBody(std::uint8_t frameType, std::uint8_t packetType, std::uint32_t fourcc,
                        const Bytes& payload, std::int32_t compositionMs) {
    // multitrackType stays unset, so WriteTracks takes its plain path: one FourCC, then the body
    // with no track id or size.
    EnhancedMessage message;
    message.frameType = frameType;
    message.packetType = packetType;
    message.packets = {{fourcc, 0, payload, compositionMs}};
    return EnhancedVideoBody(message);
}

Bytes EnhancedAudioBody(std::uint8_t packetType, std::uint32_t fourcc, const Bytes& payload) {
    EnhancedMessage message;
    message.packetType = packetType;
    message.packets = {{fourcc, 0, payload, 0}};
    return EnhancedAudioBody(message);
}

Bytes EnhancedVideoCommandBody(std::uint8_t command, const std::vector<ModEx>& modEx) {
    // The packet type a command frame names is any but Metadata; CodedFrames as writers do.
    const std::uint8_t firstType = modEx.empty() ? kVideoCodedFrames : kVideoModEx;
    ByteWriter out;
    out.U8(kEnhancedVideoFlag | (kFlvFrameCommand << 4) | firstType);
    // The chain ends by naming CodedFrames, the same type the first byte holds when there is no
    // chain. The command byte follows directly, without a FourCC.
    WriteModExChain(out, modEx, kVideoModEx, kVideoCodedFrames);
    out.U8(command);
    return out.Take();
}

Bytes MultichannelUnspecified(std::uint8_t channels) {
    ByteWriter out;
    out.U8(kChannelOrderUnspecified).U8(channels);
    return out.Take();
}

Bytes MultichannelNative(std::uint8_t channels, std::uint32_t mask) {
    ByteWriter out;
    out.U8(kChannelOrderNative).U8(channels).U32(mask);
    return out.Take();
}

Bytes MultichannelCustom(const std::vector<std::uint8_t>& map) {
    ByteWriter out;
    // The channel count is the length of the map, one entry per channel, and has to fit in one
    // byte.
    out.U8(kChannelOrderCustom).U8(static_cast<std::uint32_t>(map.size())).Append(map);
    return out.Take();
}

Bytes ColorInfoMetadata(const std::vector<amf::Property>& colorInfo) {
    ByteWriter out;
    // The name is a full AMF string with its marker, unlike the property names inside the object,
    // which have none.
    out.Append(amf::String("colorInfo")).Append(amf::Object(colorInfo));
    return out.Take();
}

} // namespace flvtest
