/*
 * Tests the opening bytes first, and only then tries the length-prefixed reading.
 */
#include "flv/start_code_probe.h"

#include "nal/length_prefixed.h"
#include "nal/start_code.h"

bool CarriesStartCodes(std::span<const BYTE> units, LONGLONG nalLengthSize) {
    if (nal::StartCodeSizeAt(units, 0) == 0) {
        return false;
    }
    // Without a usable length-field size, the start code alone decides.
    return !nal::IsLengthFieldSize(nalLengthSize) ||
           !nal::IsLengthPrefixedChain(units, static_cast<std::size_t>(nalLengthSize));
}
