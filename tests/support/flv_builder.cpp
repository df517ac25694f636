// Writing FLV files for fixtures, record by record.
#include "tests/support/flv_builder.h"

#include "nal/start_code.h"

namespace flvtest {

FlvBuilder::FlvBuilder(std::uint32_t dataOffset, std::uint8_t version, std::uint8_t flags) {
    out.U24(kFlvSignature).U8(version).U8(flags).U32(dataOffset);
    // The subtraction is unsigned, so it may run only when the offset lies past the header. A
    // smaller DataOffset is written as given, with no padding.
    if (dataOffset > kFlvHeaderSize) {
        out.Fill(dataOffset - kFlvHeaderSize, 0);
    }
}

std::size_t FlvBuilder::Tag(std::uint8_t type, std::uint32_t timeMs,
                            std::span<const std::uint8_t> data) {
    const std::size_t start = out.Size();
    // A record opens with the size of the tag before it, which is 0 for the first. An override
    // replaces one such field and is then cleared, so later records are correct again.
    out.U32(previousOverride.value_or(lastTagSize));
    previousOverride.reset();
    // The low 24 bits of the time come first and the top 8 after them: 0x01020304 is written as 02
    // 03 04 01. The three zero bytes that follow are the stream id.
    out.U8(type)
        .U24(static_cast<std::uint32_t>(data.size()))
        .U24(timeMs & 0xFFFFFF)
        .U8(timeMs >> 24)
        .U24(0)
        .Append(data);
    // The size covers the tag header and data but not the PreviousTagSize field in front of them.
    lastTagSize = static_cast<std::uint32_t>(kFlvTagHeaderSize + data.size());
    return start;
}

std::size_t FlvBuilder::Audio(std::uint32_t timeMs, std::uint8_t soundFormat,
                              std::uint8_t soundRate, std::uint8_t soundSize,
                              std::uint8_t soundType, std::span<const std::uint8_t> payload) {
    ByteWriter data;
    // Format 10, rate 3, size 1 and type 1 give A0 | 0C | 02 | 01 = AF.
    data.U8((soundFormat << 4) | ((soundRate & 3) << 2) | ((soundSize & 1) << 1) | (soundType & 1))
        .Append(payload);
    return Tag(kFlvTagAudio, timeMs, data.Data());
}

std::size_t FlvBuilder::Video(std::uint32_t timeMs, std::uint8_t frameType, std::uint8_t codecId,
                              std::span<const std::uint8_t> payload) {
    ByteWriter data;
    // Frame type 1 with codec 7 gives 17.
    data.U8((frameType << 4) | (codecId & 0x0F)).Append(payload);
    return Tag(kFlvTagVideo, timeMs, data.Data());
}

std::size_t FlvBuilder::NalVideo(std::uint32_t timeMs, std::uint8_t frameType, std::uint8_t codecId,
                                 std::uint8_t packetType, std::int32_t compositionMs,
                                 std::span<const std::uint8_t> payload) {
    ByteWriter data;
    // Packet type and composition time form the start of the payload handed to Video, which puts
    // the frame and codec byte in front. Negative times wrap to 24 bits: -1 becomes FF FF FF.
    data.U8(packetType).U24(static_cast<std::uint32_t>(compositionMs) & 0xFFFFFF).Append(payload);
    return Video(timeMs, frameType, codecId, data.Data());
}

std::size_t FlvBuilder::Script(std::string_view name,
                               const std::vector<amf::Property>& properties) {
    ByteWriter data;
    data.Append(amf::String(name)).Append(amf::EcmaArray(properties));
    return Tag(kFlvTagScript, 0, data.Data());
}

Bytes FlvBuilder::Build() const {
    ByteWriter file;
    // An override still pending lands in this closing field. It is not cleared, so building twice
    // gives the same bytes and more records can be added in between.
    file.Append(out.Data()).U32(previousOverride.value_or(lastTagSize));
    return file.Take();
}

Bytes AvcDecoderConfig(const std::vector<Bytes>& sps, const std::vector<Bytes>& pps,
                       int lengthSize) {
    ByteWriter w;
    // With no SPS a temporary of four zeros is used; binding it to the const reference keeps it
    // alive to the end of the function.
    const Bytes& first = sps.empty() ? Bytes{0, 0, 0, 0} : sps.front();
    // An SPS too short to hold the byte reads as 0, so truncated sets can be written too.
    const auto at = [&](std::size_t i) -> std::uint32_t { return i < first.size() ? first[i] : 0; };
    // Byte 0 of the SPS is its NAL header, so profile, compatibility flags and level come from
    // bytes 1 to 3.
    w.U8(1).U8(at(1)).U8(at(2)).U8(at(3));
    // The reserved bits are ones and the length size is stored minus one: 4 gives FF. In the next
    // byte one SPS gives E1, and the five count bits allow 31 sets.
    w.U8(0xFC | ((lengthSize - 1) & 3));
    w.U8(0xE0 | (sps.size() & 0x1F));
    for (const auto& s : sps) {
        w.U16(static_cast<std::uint32_t>(s.size())).Append(s);
    }
    w.U8(static_cast<std::uint32_t>(pps.size()));
    for (const auto& p : pps) {
        w.U16(static_cast<std::uint32_t>(p.size())).Append(p);
    }
    return w.Take();
}

Bytes HevcDecoderConfig(const std::vector<Bytes>& vps, const std::vector<Bytes>& sps,
                        const std::vector<Bytes>& pps, int lengthSize) {
    ByteWriter w;
    w.U8(1).U8(0x01).U32(0x60000000).U16(0).U32(0).U8(90); // version, profile, flags, level
    w.U16(0xF000).U8(0xFC).U8(0xFD).U8(0xF8).U8(0xF8);     // reserved bits set
    w.U16(0).U8(0x0C | ((lengthSize - 1) & 3));            // frame rate, length size
    const std::vector<std::pair<std::uint8_t, const std::vector<Bytes>*>> arrays = {
        {32, &vps}, {33, &sps}, {34, &pps}};
    // Empty lists are left out of the count because the loop below skips them; the two must agree
    // or a reader would expect an array that is not there.
    std::uint32_t count = 0;
    for (const auto& [type, units] : arrays) {
        count += units->empty() ? 0 : 1;
    }
    w.U8(count);
    for (const auto& [type, units] : arrays) {
        if (units->empty()) {
            continue;
        }
        // The top bit marks the array as complete, so VPS type 32 becomes A0.
        w.U8(0x80 | type).U16(static_cast<std::uint32_t>(units->size()));
        for (const auto& u : *units) {
            w.U16(static_cast<std::uint32_t>(u.size())).Append(u);
        }
    }
    return w.Take();
}

// Bytes before the first start code are ignored, and a run without one gives an empty list. The
// last unit reaches to the end of the run.
std::vector<Bytes> SplitStartCodes(std::span<const std::uint8_t> run) {
    std::vector<Bytes> units;
    for (std::size_t code = nal::FindStartCode(run); code < run.size();) {
        const std::size_t start = code + nal::kShortStartCodeSize;
        // Searching from the start of the unit avoids finding the same start code again.
        const std::size_t next = nal::FindStartCode(run, start);
        // Zeros before the next start code are its fourth byte or trailing zeros.
        std::size_t end = next;
        // In 00 00 01 65 00 00 00 01 41 the second code is found at 5 and the zero at 4 is
        // trimmed, leaving 65 and 41. Two adjacent codes give an empty unit. The last unit keeps
        // its trailing zeros.
        while (next < run.size() && end > start && run[end - 1] == 0) {
            --end;
        }
        units.emplace_back(run.begin() + start, run.begin() + end);
        code = next;
    }
    return units;
}

} // namespace flvtest
