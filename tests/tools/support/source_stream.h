// One stream as FFmpeg encoded it, read back packet by packet from the container it was
// written to: every packet's bytes, exact times, key flag and FFmpeg's own hash, and the
// stream's codec configuration (extradata). What the enhanced conformance corpus wraps and
// the extract writer tests write out.
#pragma once

#include "tests/support/byte_writer.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct SourcePacket {
    flvtest::Bytes data;
    // Nanoseconds, rounded down from the container's time base.
    std::int64_t ptsNs = 0;
    std::int64_t dtsNs = 0;
    bool key = false;
    std::string md5; // ffprobe's, lower-case hex
};

struct SourceStream {
    std::string codec; // ffprobe's codec_name
    flvtest::Bytes extradata;
    std::vector<SourcePacket> packets; // in decoding order
};

// The first stream of `file`, with `ffprobe -show_streams -show_packets -show_data` and the
// packets' bytes from `ffmpeg -c copy -f data` (split by ffprobe's sizes); fails the test
// when either cannot read it or the two disagree.
SourceStream ReadSourceStream(const std::filesystem::path& file,
                              const std::filesystem::path& scratch);

// The bytes of ffprobe's hex dump ("00000000: 0142 c00d ...  .B.."), as -show_data prints
// extradata.
flvtest::Bytes HexDumpBytes(const std::string& dump);
