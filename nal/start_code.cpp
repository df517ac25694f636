#include "nal/start_code.h"

namespace nal {

namespace {

// True when 00 00 01 begins at `pos`; the caller has checked that three bytes are there.
bool IsShortStartCode(std::span<const std::uint8_t> data, std::size_t pos) {
    return data[pos] == 0x00 && data[pos + 1] == 0x00 && data[pos + 2] == 0x01;
}

} // namespace

std::size_t FindStartCode(std::span<const std::uint8_t> data, std::size_t from) {
    const std::size_t size = data.size();
    if (size < kShortStartCodeSize) {
        return size;
    }
    // Look at the last byte of the candidate at `i`. A start code holds no byte above 1, so
    // such a byte rules out the three candidates that contain it; a 1 that does not end a
    // start code rules them out too, since a start code has a 1 only at its end. Only a 0
    // leaves the next candidate open.
    std::size_t i = from;
    while (i <= size - kShortStartCodeSize) {
        const std::uint8_t last = data[i + 2];
        if (last == 0x00) {
            ++i;
        } else if (last == 0x01 && IsShortStartCode(data, i)) {
            return i;
        } else {
            i += kShortStartCodeSize;
        }
    }
    return size;
}

std::size_t StartCodeSizeAt(std::span<const std::uint8_t> data, std::size_t pos) {
    if (pos >= data.size()) {
        return 0;
    }
    const std::size_t left = data.size() - pos;
    if (left >= kShortStartCodeSize && IsShortStartCode(data, pos)) {
        return kShortStartCodeSize;
    }
    if (left >= kStartCode.size() && data[pos] == 0x00 && IsShortStartCode(data, pos + 1)) {
        return kStartCode.size();
    }
    return 0;
}

} // namespace nal
