// AMF0 encodings for script-data fixtures.
#pragma once

#include "tests/support/byte_writer.h"

#include <string>
#include <utility>

namespace flvtest::amf {

using Property = std::pair<std::string, Bytes>;

Bytes Number(double v);
Bytes Boolean(bool v);
Bytes String(std::string_view s);
Bytes Null();
Bytes Undefined();
Bytes Date(double ms, std::int16_t timeZone);
// Properties followed by the object-end sequence (empty name, marker 9).
Bytes Object(const std::vector<Property>& properties);
// `count` is the associative count field; it defaults to the number of properties.
Bytes EcmaArray(const std::vector<Property>& properties, std::int64_t count = -1);
Bytes StrictArray(const std::vector<Bytes>& elements);
Bytes NumberArray(const std::vector<double>& values);
// A property name without marker (16-bit length + bytes).
Bytes Name(std::string_view s);

} // namespace flvtest::amf
