// FlvBuilder: writes FLV files for fixtures, record by record, with correct PreviousTagSize
// fields unless a test overrides one.
#pragma once

#include "flv/flv_format.h"
#include "tests/support/amf_writer.h"
#include "tests/support/byte_writer.h"

#include <optional>

namespace flvtest {

class FlvBuilder {
public:
    // A header with the given version and DataOffset; the body starts at DataOffset (bytes
    // between the 9-byte header and DataOffset are zero).
    explicit FlvBuilder(std::uint32_t dataOffset = kFlvHeaderSize, std::uint8_t version = 1,
                        std::uint8_t flags = 0x05);

    // Appends one record (PreviousTagSize + tag). Returns the record's start offset.
    std::size_t Tag(std::uint8_t type, std::uint32_t timeMs, std::span<const std::uint8_t> data);
    // Audio tag: the sub-header byte built from its four fields, then the payload.
    std::size_t Audio(std::uint32_t timeMs, std::uint8_t soundFormat, std::uint8_t soundRate,
                      std::uint8_t soundSize, std::uint8_t soundType,
                      std::span<const std::uint8_t> payload);
    // Video tag: FrameType / CodecID byte, then the payload.
    std::size_t Video(std::uint32_t timeMs, std::uint8_t frameType, std::uint8_t codecId,
                      std::span<const std::uint8_t> payload);
    // AVC / HEVC video tag: sub-header, packet type, 24-bit composition time, payload.
    std::size_t NalVideo(std::uint32_t timeMs, std::uint8_t frameType, std::uint8_t codecId,
                         std::uint8_t packetType, std::int32_t compositionMs,
                         std::span<const std::uint8_t> payload);
    // Script tag: the string `name` followed by an ECMA array of `properties`.
    std::size_t Script(std::string_view name, const std::vector<amf::Property>& properties);

    // The PreviousTagSize written into the next record instead of the true one.
    void OverrideNextPreviousTagSize(std::uint32_t value) { previousOverride = value; }
    // Arbitrary bytes appended as they are (the next PreviousTagSize still names the last tag).
    void Raw(std::span<const std::uint8_t> bytes) { out.Append(bytes); }

    // The file: the body followed by the last tag's PreviousTagSize.
    Bytes Build() const;
    std::size_t Size() const { return out.Size(); }

private:
    ByteWriter out;
    std::uint32_t lastTagSize = 0;
    std::optional<std::uint32_t> previousOverride;
};

// An AVCDecoderConfigurationRecord (ISO/IEC 14496-15 5.2.4.1) holding the given parameter
// sets, with NAL length size `lengthSize`.
Bytes AvcDecoderConfig(const std::vector<Bytes>& sps, const std::vector<Bytes>& pps,
                       int lengthSize = 4);

// An HEVCDecoderConfigurationRecord, hvcC (ISO/IEC 14496-15 8.3.3.1), with one array per
// non-empty list (VPS 32, SPS 33, PPS 34).
Bytes HevcDecoderConfig(const std::vector<Bytes>& vps, const std::vector<Bytes>& sps,
                        const std::vector<Bytes>& pps, int lengthSize = 4);

// The NAL units of a start-code byte run (each without its start code).
std::vector<Bytes> SplitStartCodes(std::span<const std::uint8_t> run);

} // namespace flvtest
