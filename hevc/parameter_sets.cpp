#include "hevc/parameter_sets.h"

#include "hevc/emulation_prevention.h"
#include "hevc/sps_parser.h"
#include "hevc/vps_parser.h"
#include "nal/hevc_unit_type.h"
#include "nal/start_code.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

namespace {

// Bytes from a start code that are examined: start code, header and the payload's start.
constexpr std::uint32_t kWindowSize = 256;
// 00 00 01; a 4-byte code is found at its end.
constexpr std::uint32_t kStartCodeSize = nal::kShortStartCodeSize;
constexpr std::uint32_t kMinRunSize = kStartCodeSize + 1;
// Offsets within the window: the second NAL unit header byte, then the RBSP (7.3.1.2).
constexpr std::uint32_t kSecondHeaderByte = kStartCodeSize + 1;
constexpr std::uint32_t kPayloadOffset = kStartCodeSize + nal::kHevcHeaderSize;

using ParameterSetParser = void (*)(const std::uint8_t*, std::int32_t, HevcSequenceInfo*);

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
    const std::span<const std::uint8_t> run(data, size);
    // Each search starts one byte after the last start code, even past a unit it handled, so
    // it sees every start code, including those inside a unit's first 256 bytes.
    for (std::size_t i = nal::FindStartCode(run); i + kMinRunSize <= size && !(spsParsed && ppsMet);
         i = nal::FindStartCode(run, i + 1)) {
        const auto available = static_cast<std::uint32_t>(size - i);
        switch (static_cast<nal::HevcUnitType>(nal::HevcUnitTypeOf(data[i + kStartCodeSize]))) {
        case nal::HevcUnitType::kVps:
            ParseUnit(data + i, available, ParseHevcVps, info);
            break;
        case nal::HevcUnitType::kSps:
            ParseUnit(data + i, available, ParseHevcSps, info);
            spsParsed = true;
            break;
        case nal::HevcUnitType::kPps:
            ppsMet = true;
            break;
        default:
            break;
        }
    }
    return spsParsed && ppsMet ? kHevcOk : kHevcFail;
}
