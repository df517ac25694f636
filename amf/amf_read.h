// Reading AMF0 values (AMF0 2) from a caller-supplied byte source into value trees.
//
// Every reader returns an owned tree (release it with AmfFree) or null on any failure, and
// releases whatever it had built for a value that fails. A failed read leaves the byte source
// where that read left it.
#pragma once

#include "amf/amf_value.h"

#include <cstdint>

// The byte source: delivers `count` bytes into `buffer` from the caller's `context` and
// returns how many it delivered. Any other result than `count` is a failed read; the reader
// never asks twice for the same bytes.
using AmfReadFunc = std::int64_t (*)(void* buffer, std::uint64_t count, void* context);

// Bounds on one top-level read (one call of any reader below), so that crafted data can
// neither recurse without end nor build trees out of proportion to what it is worth. A
// container nested deeper than kAmfMaxDepth, or any value beyond the kAmfMaxValues built in
// the read (property names included), fails like a value of an unsupported type: only its
// marker is consumed.
inline constexpr int kAmfMaxDepth = 32;
inline constexpr std::uint32_t kAmfMaxValues = 1048576;

// One type marker, then the value of that type. Null for a null `read`, an unreadable
// marker, a marker without an AmfType enumerator, or a failing typed read.
[[nodiscard]] AmfValue* AmfReadValue(AmfReadFunc read, void* context);

// What a read that keeps partial values found.
struct AmfReadOutcome {
    // The byte source failed inside the value: it breaks off before its structure ends.
    bool damaged = false;
    // Bytes delivered by the byte source before the value ended or the damage.
    std::uint64_t bytesRead = 0;
};

// As AmfReadValue, but when the byte source fails inside a container (the data ends before
// the container does), the containers open at that point are returned with the values read
// before the damage, instead of failing; a scalar that broke off is left out. Nothing after
// the damage is read. The same bounds hold; a value refused by them is treated as by
// AmfReadValue. Null only when not even one whole value or container start was read.
[[nodiscard]] AmfValue* AmfReadValueUpToDamage(AmfReadFunc read, void* context,
                                               AmfReadOutcome& outcome);

// The typed readers start after the marker. AmfReadString reads a string body (16-bit length,
// then the bytes) and also serves for property names.
[[nodiscard]] AmfValue* AmfReadString(AmfReadFunc read, void* context);
[[nodiscard]] AmfValue* AmfReadNumber(AmfReadFunc read, void* context);
[[nodiscard]] AmfValue* AmfReadBoolean(AmfReadFunc read, void* context);
// Properties until a value cannot be read, which ends the object normally (the object-end
// sequence, an empty name and marker 9, is one such case); a name that cannot be read fails
// the whole object.
[[nodiscard]] AmfValue* AmfReadObject(AmfReadFunc read, void* context);
// As AmfReadObject after the 32-bit associative count, which is read and ignored.
[[nodiscard]] AmfValue* AmfReadEcmaArray(AmfReadFunc read, void* context);
// The 32-bit element count, then that many values; any element that fails fails the array.
[[nodiscard]] AmfValue* AmfReadStrictArray(AmfReadFunc read, void* context);
[[nodiscard]] AmfValue* AmfReadDate(AmfReadFunc read, void* context);
