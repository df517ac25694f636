// What FFmpeg lists for a file: `ffprobe -show_packets -show_data_hash MD5`, one entry per
// packet in file order. FLV times are in the stream time base of 1/1000 s.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct PeerPacket {
    std::string stream; // ffprobe's codec_type: "video", "audio", ...
    std::int64_t ptsMs = 0;
    std::int64_t dtsMs = 0;
    std::uint64_t size = 0;
    std::uint64_t pos = 0; // of the packet's tag header
    bool key = false;
    std::string md5; // lower-case hex
};

// Fails the test when ffprobe cannot read the file or a line cannot be parsed.
std::vector<PeerPacket> ProbePackets(const std::filesystem::path& file);

// The packets of one stream, in file order.
std::vector<PeerPacket> PacketsOf(const std::vector<PeerPacket>& packets,
                                  const std::string& stream);
