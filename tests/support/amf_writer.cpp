// AMF0 encodings for script-data fixtures.
#include "tests/support/amf_writer.h"

namespace flvtest::amf {

namespace {

// Each encoded value starts with one of these bytes. kObjectEnd is the exception: it closes a
// property list and stands after an empty name.
enum Marker : std::uint8_t {
    kNumber = 0,
    kBoolean = 1,
    kString = 2,
    kObject = 3,
    kNull = 5,
    kUndefined = 6,
    kEcmaArray = 8,
    kObjectEnd = 9,
    kStrictArray = 10,
    kDate = 11,
};

// Each value arrives already encoded with its own marker, so it is appended untouched and objects
// can nest to any depth.
void AppendProperties(ByteWriter& w, const std::vector<Property>& properties) {
    for (const auto& [name, value] : properties) {
        w.Append(Name(name)).Append(value);
    }
    // The empty name is just a zero length, so the list ends in 00 00 09.
    w.U16(0).U8(kObjectEnd);
}

} // namespace

// The length field has 16 bits, so a name or string must stay within 65,535 bytes.
Bytes Name(std::string_view s) {
    ByteWriter w;
    w.U16(static_cast<std::uint32_t>(s.size())).Text(s);
    return w.Take();
}

Bytes Number(double v) {
    return ByteWriter().U8(kNumber).F64(v).Take();
}
Bytes Boolean(bool v) {
    return ByteWriter().U8(kBoolean).U8(v ? 1 : 0).Take();
}
Bytes String(std::string_view s) {
    return ByteWriter().U8(kString).Append(Name(s)).Take();
}
Bytes Null() {
    return {kNull};
}
Bytes Undefined() {
    return {kUndefined};
}

Bytes Date(double ms, std::int16_t timeZone) {
    // The cast keeps the two's complement bits: -60 is written as FF C4.
    return ByteWriter().U8(kDate).F64(ms).U16(static_cast<std::uint16_t>(timeZone)).Take();
}

Bytes Object(const std::vector<Property>& properties) {
    ByteWriter w;
    w.U8(kObject);
    AppendProperties(w, properties);
    return w.Take();
}

Bytes EcmaArray(const std::vector<Property>& properties, std::int64_t count) {
    ByteWriter w;
    // Any negative count means the real number of properties. A count of zero or more is written
    // as given, even when it disagrees with the list that follows.
    w.U8(kEcmaArray).U32(static_cast<std::uint32_t>(count < 0 ? properties.size() : count));
    AppendProperties(w, properties);
    return w.Take();
}

Bytes StrictArray(const std::vector<Bytes>& elements) {
    ByteWriter w;
    w.U8(kStrictArray).U32(static_cast<std::uint32_t>(elements.size()));
    for (const auto& e : elements) {
        w.Append(e);
    }
    return w.Take();
}

// Every element keeps its own number marker, so one takes 9 bytes: two values give 1 + 4 + 18 = 23
// bytes.
Bytes NumberArray(const std::vector<double>& values) {
    std::vector<Bytes> elements;
    elements.reserve(values.size());
    for (double v : values) {
        elements.push_back(Number(v));
    }
    return StrictArray(elements);
}

} // namespace flvtest::amf
