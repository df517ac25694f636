#include "flv/irap_picture.h"

namespace {

constexpr std::int32_t kStartCodeForm = 2;
constexpr std::uint32_t kFirstIrapType = 16; // BLA_W_LP
constexpr std::uint32_t kLastIrapType = 21;  // CRA_NUT

bool IsIrap(BYTE header) {
    const std::uint32_t type = (header >> 1) & 0x3F;
    return type >= kFirstIrapType && type <= kLastIrapType;
}

// The units behind start codes; each step moves past a start code.
bool StartCodeUnitsHaveIrap(std::span<const BYTE> data) {
    for (std::size_t offset = 0; offset + 4 < data.size();) {
        std::size_t code = offset;
        while (code + 3 < data.size() &&
               !(data[code] == 0 && data[code + 1] == 0 && data[code + 2] == 1)) {
            ++code;
        }
        if (code + 3 >= data.size()) {
            return false;
        }
        if (IsIrap(data[code + 3])) {
            return true;
        }
        offset = code + 4;
    }
    return false;
}

// Length-prefixed units; each step moves past a length field and its unit.
bool PrefixedUnitsHaveIrap(std::span<const BYTE> data, std::size_t lengthSize) {
    for (std::size_t offset = 0; offset + 4 < data.size();) {
        if (data.size() - offset <= lengthSize) {
            return false;
        }
        std::size_t length = 0;
        for (std::size_t i = 0; i < lengthSize; ++i) {
            length = (length << 8) | data[offset + i];
        }
        const std::size_t unit = offset + lengthSize;
        if (length > data.size() - unit) {
            return false; // the unit would reach past the data
        }
        if (IsIrap(data[unit])) {
            return true;
        }
        offset = unit + length;
    }
    return false;
}

} // namespace

bool HasIrapPicture(std::int32_t mode, LONGLONG lengthSize, std::span<const BYTE> data) {
    if (data.size() <= 4) {
        return false;
    }
    if (mode == kStartCodeForm) {
        return StartCodeUnitsHaveIrap(data);
    }
    // Without a length size from a sequence header no unit can be found.
    if (lengthSize < 1 || lengthSize > 4) {
        return false;
    }
    return PrefixedUnitsHaveIrap(data, static_cast<std::size_t>(lengthSize));
}
