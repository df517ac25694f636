/*
 * Writes an IVF file whose headers are filled in twice: Start and Frame put down provisional ones
 * as the samples arrive, and Finish overwrites them in place once the tick and the frame count are
 * known. Start must run first, since Finish puts the file header at offset 0.
 */
#include "tools/extract/ivf_stream_writer.h"

#include <limits>

bool IvfStreamWriter::Start() {
    return file.Write(IvfFileHeader(info));
}

bool IvfStreamWriter::Frame(std::span<const std::uint8_t> payload,
                            std::optional<REFERENCE_TIME> start, std::string& failure) {
    if (payload.size() > std::numeric_limits<std::uint32_t>::max() ||
        frames.size() >= std::numeric_limits<std::uint32_t>::max()) {
        failure = "a frame of " + std::to_string(payload.size()) + " bytes does not fit IVF";
        return false;
    }
    lastTime = start.value_or(lastTime);
    // The offset is read before the header is appended, so that Finish can find it again.
    const FrameTime frame{file.Size(), lastTime, static_cast<std::uint32_t>(payload.size())};
    frames.push_back(frame);
    // For now the time goes in undivided, in 100 ns units.
    return file.Write(IvfFrameHeader(frame.size, frame.time)) && file.Write(payload);
}

bool IvfStreamWriter::Finish() {
    std::vector<REFERENCE_TIME> times;
    times.reserve(frames.size());
    for (const FrameTime& frame : frames) {
        times.push_back(frame.time);
    }
    const REFERENCE_TIME tick = IvfTickOf(times);
    info.timeBase = IvfTimeBaseOf(tick);
    info.frameCount = static_cast<std::uint32_t>(frames.size());
    if (!file.WriteAt(0, IvfFileHeader(info))) {
        return false;
    }
    for (const FrameTime& frame : frames) {
        // The division leaves no remainder, as the tick divides each time: 800000 / 400000 = 2.
        if (!file.WriteAt(frame.offset, IvfFrameHeader(frame.size, frame.time / tick))) {
            return false;
        }
    }
    return true;
}
