// IvfStreamWriter: VP8, VP9 and AV1 samples as the frames of an IVF file. The tick is chosen
// from all the sample times (IvfTickOf), so the file header and the frame times are
// completed at Finish; until then each frame's time waits in memory (16 bytes a frame).
//
// AV1 samples are temporal units in the low-overhead OBU format, as FLV and MP4 carry them
// and as IVF holds them: they go in as they are.
#pragma once

#include "platform/sdk/wintypes.h"
#include "tools/extract/ivf_file.h"
#include "tools/extract/output_file.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

class IvfStreamWriter {
public:
    // Borrows `file`, which must outlive the writer. `info` gives the FourCC and the size.
    IvfStreamWriter(const IvfStreamInfo& info, OutputFile& file) : info(info), file(file) {}

    [[nodiscard]] bool Start();
    // A sample without a time takes the last one's. False with `failure` set when IVF
    // cannot hold the frame, or when the file fails (its Commit says why).
    [[nodiscard]] bool Frame(std::span<const std::uint8_t> payload,
                             std::optional<REFERENCE_TIME> start, std::string& failure);
    // Writes the file header and every frame's time in the chosen tick.
    [[nodiscard]] bool Finish();

private:
    struct FrameTime {
        std::uint64_t offset = 0; // of the frame header in the file
        REFERENCE_TIME time = 0;
        std::uint32_t size = 0;
    };

    IvfStreamInfo info;
    OutputFile& file;
    std::vector<FrameTime> frames;
    REFERENCE_TIME lastTime = 0;
};
