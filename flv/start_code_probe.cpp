#include "flv/start_code_probe.h"

namespace {

bool BeginsWithStartCode(std::span<const BYTE> b) {
    return (b.size() >= 3 && b[0] == 0 && b[1] == 0 && b[2] == 1) ||
           (b.size() >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 1);
}

} // namespace

bool IsLengthPrefixedChain(std::span<const BYTE> units, LONGLONG nalLengthSize) {
    if (nalLengthSize < 1 || nalLengthSize > 4 || units.empty()) {
        return false;
    }
    const auto prefix = static_cast<std::size_t>(nalLengthSize);
    std::size_t pos = 0;
    // Each step consumes at least the prefix, so the walk ends.
    while (pos < units.size()) {
        if (units.size() - pos < prefix) {
            return false;
        }
        std::size_t length = 0;
        for (std::size_t i = 0; i < prefix; ++i) {
            length = (length << 8) | units[pos + i];
        }
        pos += prefix;
        if (length > units.size() - pos) {
            return false;
        }
        pos += length;
    }
    return true;
}

bool CarriesStartCodes(std::span<const BYTE> units, LONGLONG nalLengthSize) {
    return BeginsWithStartCode(units) && !IsLengthPrefixedChain(units, nalLengthSize);
}
