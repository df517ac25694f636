// The parameter sets of a video decoder configuration record, in the two layouts FLV files
// carry: the AVC record (ISO/IEC 14496-15 5.2.4.1), which the splitter also applies to HEVC
// records of any other shape, and the HEVC record `hvcC` (ISO/IEC 14496-15 8.3.3.1).
#pragma once

#include "platform/sdk/wintypes.h"

#include <span>
#include <vector>

// How each parameter set is written out.
enum class ParameterSetForm {
    kLengthPrefixed, // 2-byte big-endian length, then the unit
    kStartCode,      // 00 00 00 01, then the unit
};

struct DecoderConfig {
    LONGLONG nalLengthSize = 0;
    std::vector<std::span<const BYTE>> units; // the parameter sets, in record order
};

// The AVC layout: length size in byte 4, a group counted by the low 5 bits of byte 5 from
// byte 6, then a count byte and a second group. Units that do not fit the record end the
// walk. Bytes the record lacks read as 0.
[[nodiscard]] DecoderConfig ReadAvcLayout(std::span<const BYTE> record);

// True when the record is a well-formed hvcC: version 1, its reserved bits set, and arrays
// that fill it exactly.
bool IsHevcRecord(std::span<const BYTE> record);
// The hvcC layout; call only for a record IsHevcRecord accepts.
[[nodiscard]] DecoderConfig ReadHevcLayout(std::span<const BYTE> record);

// Writes the units in `form` into `out` (at most `room` bytes), stopping at the first unit
// that does not fit. Returns the bytes written.
[[nodiscard]] std::size_t WriteParameterSets(const std::vector<std::span<const BYTE>>& units,
                                             ParameterSetForm form, BYTE* out, std::size_t room);
