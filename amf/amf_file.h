// Reading AMF0 values from the splitter's byte reader.
#pragma once

#include "amf/amf_read.h"

#include <cstdint>

class CBaseSplitterFile;

// AmfReadValue from `reader`'s current byte position, which the read advances. Null for a
// null reader.
[[nodiscard]] AmfValue* AmfReadFromFile(CBaseSplitterFile* reader);

// AmfReadFunc over a CBaseSplitterFile passed as `reader`: byte-aligned reads of `count`
// bytes; returns `count` when all of them were read, 0 when the file ended first, the read
// failed or `reader` is null.
[[nodiscard]] std::int64_t AmfFileReadCallback(void* buffer, std::uint64_t count, void* reader);

// AmfReadValue from `reader`'s current byte position that reads nothing at or past the file
// position `end` (a read that would cross it fails), so that a value cannot run on past the
// tag that holds it.
[[nodiscard]] AmfValue* AmfReadFromFileUntil(CBaseSplitterFile* reader, std::int64_t end);

// As AmfReadFromFileUntil, keeping the values read before damage (AmfReadValueUpToDamage).
[[nodiscard]] AmfValue* AmfReadFromFileUpToDamage(CBaseSplitterFile* reader, std::int64_t end,
                                                  AmfReadOutcome& outcome);
