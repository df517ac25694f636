// HEVC parameter sets: the byte run discovery builds from a decoder configuration, and the
// same bytes taken as a raw VPS or SPS payload, as an RBSP to unescape and as the NAL units
// of a coded frame.
//
// Input: byte 0 chooses how the frame is read (bits 0-1: NAL length size minus 1; bit 2:
// start-code form), then the bytes.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_targets.h"

#include "flv/irap_picture.h"
#include "flv/start_code_probe.h"
#include "hevc/emulation_prevention.h"
#include "hevc/parameter_sets.h"
#include "hevc/sps_parser.h"
#include "hevc/vps_parser.h"

#include <algorithm>
#include <limits>
#include <span>
#include <vector>

int FuzzHevcParameterSets(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::uint8_t choice = data[0];
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const auto length = static_cast<std::uint32_t>(
        std::min<std::size_t>(bytes.size(), std::numeric_limits<std::int32_t>::max()));

    HevcSequenceInfo info;
    // Only its reads matter here; either result is valid for arbitrary bytes.
    static_cast<void>(ParseHevcParameterSets(bytes.data(), length, &info));
    HevcSequenceInfo vps;
    ParseHevcVps(bytes.data(), static_cast<std::int32_t>(length), &vps);
    HevcSequenceInfo sps;
    ParseHevcSps(bytes.data(), static_cast<std::int32_t>(length), &sps);

    std::vector<std::uint8_t> rbsp(bytes.begin(), bytes.begin() + length);
    const std::uint32_t kept = RemoveEmulationPrevention(rbsp.data(), length);
    FuzzCheck(kept <= length, "emulation prevention removal only shrinks");

    const LONGLONG lengthSize = (choice & 0x03) + 1;
    const HevcProbeResult form =
        (choice & 0x04) != 0 ? HevcProbeResult::kStartCodes : HevcProbeResult::kLengthPrefixed;
    HasIrapPicture(form, lengthSize, bytes);
    CarriesStartCodes(bytes, lengthSize);
    return 0;
}
