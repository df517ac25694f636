#include "flv/decoder_config.h"

#include "nal/length_prefixed.h"
#include "nal/start_code.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t kLengthFieldBytes = 2;

// Reads a record front to back; past its end every byte is 0 and nothing is taken.
class RecordCursor {
public:
    explicit RecordCursor(std::span<const BYTE> bytes, std::size_t start = 0)
        : record(bytes), pos(start) {}

    std::size_t Remaining() const { return pos < record.size() ? record.size() - pos : 0; }
    BYTE Byte() { return pos < record.size() ? record[pos++] : (pos++, BYTE{0}); }
    std::uint32_t U16() {
        const std::uint32_t high = Byte();
        return (high << 8) | Byte();
    }
    // The next unit behind its 16-bit length, or false when the record ends first.
    bool TakeUnit(std::span<const BYTE>& unit) {
        nal::LengthPrefixedUnits units(record, kLengthFieldBytes, pos);
        const nal::PrefixedUnit next = units.Next();
        if (next.status != nal::UnitStatus::kUnit) {
            return false;
        }
        unit = next.bytes;
        pos = units.Position();
        return true;
    }

private:
    std::span<const BYTE> record;
    std::size_t pos;
};

// A group of `count` units, each a 16-bit length and the bytes. False when one does not
// fit, which ends the whole walk.
bool ReadGroup(RecordCursor& cursor, std::uint32_t count, DecoderConfig& config) {
    for (std::uint32_t i = 0; i < count; ++i) {
        std::span<const BYTE> unit;
        if (!cursor.TakeUnit(unit)) {
            return false;
        }
        config.units.push_back(unit);
    }
    return true;
}

constexpr std::size_t kHevcHeaderSize = 23;
constexpr std::size_t kHevcLengthSizeByte = 21;
constexpr std::size_t kHevcArrayCountByte = 22;

// The fixed reserved bits of the hvcC header: byte index and the mask that must be all ones.
struct ReservedBits {
    std::size_t byte;
    BYTE mask;
};
constexpr ReservedBits kHevcReservedBits[] = {
    {13, 0xF0}, {15, 0xFC}, {16, 0xFC}, {17, 0xF8}, {18, 0xF8}};

// Walks the arrays of an hvcC; false when they do not fill the record exactly.
bool WalkHevcArrays(std::span<const BYTE> record, DecoderConfig* config) {
    RecordCursor cursor(record, kHevcArrayCountByte);
    const std::uint32_t arrays = cursor.Byte();
    for (std::uint32_t a = 0; a < arrays; ++a) {
        if (cursor.Remaining() < 3) {
            return false;
        }
        cursor.Byte(); // array_completeness, reserved, NAL_unit_type
        const std::uint32_t units = cursor.U16();
        for (std::uint32_t u = 0; u < units; ++u) {
            std::span<const BYTE> unit;
            if (!cursor.TakeUnit(unit)) {
                return false;
            }
            if (config) {
                config->units.push_back(unit);
            }
        }
    }
    return cursor.Remaining() == 0;
}

} // namespace

DecoderConfig ReadAvcLayout(std::span<const BYTE> record) {
    DecoderConfig config;
    RecordCursor header(record, 4);
    config.nalLengthSize = (header.Byte() & 3) + 1;
    const std::uint32_t firstCount = header.Byte() & 0x1F;
    RecordCursor cursor(record, 6);
    if (!ReadGroup(cursor, firstCount, config) || cursor.Remaining() < 1) {
        return config;
    }
    const std::uint32_t secondCount = cursor.Byte();
    ReadGroup(cursor, secondCount, config);
    return config;
}

bool IsHevcRecord(std::span<const BYTE> record) {
    if (record.size() < kHevcHeaderSize || record[0] != 1) {
        return false;
    }
    for (const ReservedBits& r : kHevcReservedBits) {
        if ((record[r.byte] & r.mask) != r.mask) {
            return false;
        }
    }
    return WalkHevcArrays(record, nullptr);
}

DecoderConfig ReadHevcLayout(std::span<const BYTE> record) {
    DecoderConfig config;
    config.nalLengthSize = (record[kHevcLengthSizeByte] & 3) + 1;
    WalkHevcArrays(record, &config);
    return config;
}

std::size_t WriteParameterSets(const std::vector<std::span<const BYTE>>& units,
                               ParameterSetForm form, BYTE* out, std::size_t room) {
    const std::size_t prefix =
        form == ParameterSetForm::kStartCode ? nal::kStartCode.size() : kLengthFieldBytes;
    std::size_t written = 0;
    for (const auto& unit : units) {
        if (prefix + unit.size() > room - written) {
            break;
        }
        if (form == ParameterSetForm::kStartCode) {
            std::memcpy(out + written, nal::kStartCode.data(), nal::kStartCode.size());
        } else {
            out[written] = static_cast<BYTE>(unit.size() >> 8);
            out[written + 1] = static_cast<BYTE>(unit.size());
        }
        if (!unit.empty()) {
            std::memcpy(out + written + prefix, unit.data(), unit.size());
        }
        written += prefix + unit.size();
    }
    return written;
}
