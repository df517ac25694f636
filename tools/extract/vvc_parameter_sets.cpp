#include "tools/extract/vvc_parameter_sets.h"

#include "nal/big_endian.h"
#include "nal/start_code.h"

#include <bit>

namespace {

// H.266 table 5: the two unit types whose arrays hold one unit without a count.
constexpr std::uint8_t kOpiNut = 12;
constexpr std::uint8_t kDciNut = 13;
constexpr std::uint8_t kNalTypeMask = 0x1F;
constexpr std::size_t kLengthSize3 = 3; // lengthSizeMinusOne 2 is reserved

// Bytes of the record in order; every read past the end leaves `ok` false and yields 0.
class RecordCursor {
public:
    explicit RecordCursor(std::span<const std::uint8_t> bytes) : bytes(bytes) {}
    std::uint32_t Read(std::size_t count) {
        const std::span<const std::uint8_t> field = Take(count);
        return static_cast<std::uint32_t>(nal::LoadBigEndian(field));
    }
    std::span<const std::uint8_t> Take(std::size_t count) {
        if (!ok || count > bytes.size() - at) {
            ok = false;
            return {};
        }
        const std::span<const std::uint8_t> field = bytes.subspan(at, count);
        at += count;
        return field;
    }
    bool Ok() const { return ok; }

private:
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    bool ok = true;
};

// VvcPTLRecord(num_sublayers) of 11.2.4.2.2, which is byte-aligned throughout.
void SkipPtlRecord(RecordCursor& in, std::uint32_t sublayers) {
    const std::uint32_t constraintBytes = in.Read(1) & 0x3F;
    in.Take(2 + constraintBytes); // profile and tier, level, the constraint info
    if (sublayers > 1) {
        // ptl_sublayer_level_present_flag for sublayers - 1 of them, then zero bits to the byte.
        const std::uint32_t flags = in.Read(1) >> (9 - sublayers);
        in.Take(static_cast<std::size_t>(std::popcount(flags)));
    }
    in.Take(4 * static_cast<std::size_t>(in.Read(1))); // general_sub_profile_idc
}

void SkipPtlFields(RecordCursor& in) {
    const std::uint32_t olsAndSublayers = in.Read(2); // ols_idx 9, num_sublayers 3, ...
    in.Take(1);                                       // bit depth, reserved
    SkipPtlRecord(in, (olsAndSublayers >> 4) & 7);
    in.Take(2 + 2 + 2); // max picture width and height, average frame rate
}

} // namespace

std::optional<VvcStreamSetup> ReadVvcStreamSetup(std::span<const std::uint8_t> record) {
    RecordCursor in(record);
    const std::uint32_t first = in.Read(1);
    VvcStreamSetup setup;
    setup.nalLengthSize = ((first >> 1) & 3) + 1;
    if ((first & 1) != 0) { // ptl_present_flag
        SkipPtlFields(in);
    }
    const std::uint32_t arrays = in.Read(1);
    for (std::uint32_t a = 0; a < arrays && in.Ok(); ++a) {
        const std::uint8_t type = in.Read(1) & kNalTypeMask;
        const std::uint32_t units = type == kOpiNut || type == kDciNut ? 1 : in.Read(2);
        for (std::uint32_t u = 0; u < units && in.Ok(); ++u) {
            const std::span<const std::uint8_t> unit = in.Take(in.Read(2));
            setup.parameterSets.insert(setup.parameterSets.end(), nal::kStartCode.begin(),
                                       nal::kStartCode.end());
            setup.parameterSets.insert(setup.parameterSets.end(), unit.begin(), unit.end());
        }
    }
    if (!in.Ok() || setup.nalLengthSize == kLengthSize3) {
        return std::nullopt;
    }
    return setup;
}
