/*
 * Compacts the unit in one forward pass, with the write position trailing the read position by the
 * bytes removed so far.
 */
#include "hevc/emulation_prevention.h"

namespace {

constexpr std::uint8_t kEmulationPreventionByte = 0x03;
constexpr std::uint8_t kStartCodeLastByte = 0x01;
constexpr std::uint32_t kMinLength = 4;

} // namespace

std::uint32_t RemoveEmulationPrevention(std::uint8_t* buffer, std::uint32_t length) {
    if (buffer == nullptr || length < kMinLength) {
        return 0;
    }
    std::uint32_t i = 0;
    std::uint32_t removed = 0;
    while (i < length) {
        const bool threeLeft = length - i > 2;
        const bool twoZeros = threeLeft && buffer[i] == 0 && buffer[i + 1] == 0;
        if (twoZeros && buffer[i + 2] == kStartCodeLastByte) {
            break;
        }
        // The tests read unshifted input and i jumps past the 03, so 00 00 03 01 becomes 00 00 01
        // without being taken for a start code.
        if (twoZeros && buffer[i + 2] == kEmulationPreventionByte) {
            buffer[i - removed] = 0;
            buffer[i - removed + 1] = 0;
            i += 3;
            ++removed;
            continue;
        }
        buffer[i - removed] = buffer[i];
        ++i;
    }
    return i - removed;
}
