#include "hevc/parameter_sets.h"

#include "hevc/emulation_prevention.h"
#include "hevc/nal_unit_type.h"
#include "hevc/sps_parser.h"
#include "hevc/vps_parser.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Bytes from a start code that are examined: start code, header and the payload's start.
constexpr std::uint32_t kWindowSize = 256;
constexpr std::uint32_t kStartCodeSize = 3; // 00 00 01; a 4-byte code is found at its end
constexpr std::uint32_t kMinRunSize = kStartCodeSize + 1;
// Offsets within the window: the second NAL unit header byte, then the RBSP (7.3.1.2).
constexpr std::uint32_t kSecondHeaderByte = kStartCodeSize + 1;
constexpr std::uint32_t kPayloadOffset = kSecondHeaderByte + 1;

using ParameterSetParser = bool (*)(const std::uint8_t*, std::int32_t, HevcSequenceInfo*);

bool IsStartCode(const std::uint8_t* bytes) {
    return bytes[0] == 0x00 && bytes[1] == 0x00 && bytes[2] == 0x01;
}

// Copies the window at `unit`, which has `available` (at least 4) bytes up to the end of the
// run, removes its emulation prevention from the second header byte on, and parses the payload.
void ParseUnit(const std::uint8_t* unit, std::uint32_t available, ParameterSetParser parser,
               HevcSequenceInfo* info) {
    std::array<std::uint8_t, kWindowSize> window{};
    const std::uint32_t windowSize = std::min(kWindowSize, available);
    std::memcpy(window.data(), unit, windowSize);
    const std::uint32_t kept = RemoveEmulationPrevention(window.data() + kSecondHeaderByte,
                                                         windowSize - kSecondHeaderByte);
    // `kept` counts the second header byte too; at most 252, so the cast is exact.
    const auto payloadLength = static_cast<std::int32_t>(kept) - 1;
    parser(window.data() + kPayloadOffset, payloadLength, info);
}

} // namespace

std::int32_t ParseHevcParameterSets(const std::uint8_t* data, std::uint32_t size,
                                    HevcSequenceInfo* info) {
    if (data == nullptr || info == nullptr || size < kMinRunSize) {
        return kHevcFail;
    }
    *info = HevcSequenceInfo{};
    bool spsParsed = false;
    bool ppsMet = false;
    // The scan moves one byte at a time even past a unit it handled, so it sees every start
    // code, including those inside a unit's first 256 bytes.
    for (std::uint32_t i = 0; i <= size - kMinRunSize && !(spsParsed && ppsMet); ++i) {
        if (!IsStartCode(data + i)) {
            continue;
        }
        const std::uint32_t available = size - i;
        switch (static_cast<HevcNalUnitType>(HevcNalUnitTypeOf(data[i + kStartCodeSize]))) {
        case HevcNalUnitType::kVps:
            ParseUnit(data + i, available, ParseHevcVps, info);
            break;
        case HevcNalUnitType::kSps:
            ParseUnit(data + i, available, ParseHevcSps, info);
            spsParsed = true;
            break;
        case HevcNalUnitType::kPps:
            ppsMet = true;
            break;
        default:
            break;
        }
    }
    return spsParsed && ppsMet ? kHevcOk : kHevcFail;
}
