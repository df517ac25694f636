// Streams that Debian's FFmpeg encoders make, read back as FFmpeg demuxes them: the codec's
// setup data and every packet with its time and key flag (`ffprobe -show_data`), to feed the
// extract writers; and running one writer over them into a file.
#pragma once

#include "platform/baseclasses/media_type.h"
#include "tests/support/byte_writer.h"
#include "tools/extract/stream_plan.h"

#include <filesystem>
#include <string>
#include <vector>

struct EncodedPacket {
    flvtest::Bytes data;
    REFERENCE_TIME pts = 0;
    bool key = false;
};

struct EncodedStream {
    flvtest::Bytes extradata;
    std::vector<EncodedPacket> packets;
};

// The first stream of `file`; fails the test when ffprobe cannot read it.
EncodedStream ReadEncodedStream(const std::filesystem::path& file);

// The samples through an ElementaryStreamWriter of `plan` into `path`; false with the
// reason (added to the test's failure) when the writer or the file refuses.
bool WriteExtracted(const StreamPlan& plan, const std::vector<EncodedPacket>& packets,
                    const std::filesystem::path& path, std::string& reason);
