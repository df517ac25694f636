/*
 * Parses an AMF0 name and the value after it from one span, then copies the known numbers out of
 * the value's tree. Both reads share a SpanSource, whose position carries over from the name to
 * the value, so their order is fixed. The lookup helpers return pointers and views into the parsed
 * tree, which must therefore outlive their use.
 */
#include "flv/color_info.h"

#include "amf/amf_read.h"

#include <cstring>
#include <string_view>

namespace {

struct SpanSource {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
};

std::int64_t ReadFromSpan(void* buffer, std::uint64_t count, void* context) {
    auto& source = *static_cast<SpanSource*>(context);
    // `pos` never passes the end, so this cannot wrap. A request for more than is left gets a
    // short count, and 0 at the end.
    const std::size_t left = source.bytes.size() - source.pos;
    const std::size_t n = count < left ? static_cast<std::size_t>(count) : left;
    // An empty span may have a null data pointer, which memcpy must not be given even for 0 bytes.
    if (n != 0) {
        std::memcpy(buffer, source.bytes.data() + source.pos, n);
    }
    source.pos += n;
    return static_cast<std::int64_t>(n);
}

std::string_view Text(const AmfValue* value) {
    if (!value || value->marker != AMF_STRING || !value->chars) {
        return {};
    }
    return {value->chars, value->charCount};
}

const AmfValue* Property(const AmfValue* object, std::string_view name) {
    for (const AmfNode* key = AmfFirstNode(object); key; key = AmfNextProperty(key)) {
        // The first property of a name wins when it is repeated.
        if (Text(AmfNodeValue(key)) == name) {
            return AmfPropertyValue(key);
        }
    }
    return nullptr;
}

std::optional<double> Number(const AmfValue* object, std::string_view name) {
    const AmfValue* value = Property(object, name);
    if (!value || value->marker != AMF_NUMBER) {
        return std::nullopt;
    }
    return value->number;
}

bool IsObject(const AmfValue* value) {
    return value && (value->marker == AMF_OBJECT || value->marker == AMF_ECMA_ARRAY);
}

} // namespace

bool ColorInfo::Empty() const {
    return *this == ColorInfo{};
}

std::optional<ColorInfo> ReadColorInfo(std::span<const std::uint8_t> body) {
    SpanSource source{body};
    const AmfValuePtr name(AmfReadValue(ReadFromSpan, &source));
    if (Text(name.get()) != "colorInfo") {
        return std::nullopt;
    }
    const AmfValuePtr value(AmfReadValue(ReadFromSpan, &source));
    ColorInfo info;
    if (!IsObject(value.get())) {
        return info;
    }
    // The three groups are independent: a missing or mistyped one leaves only its own fields
    // absent.
    if (const AmfValue* config = Property(value.get(), "colorConfig"); IsObject(config)) {
        info.bitDepth = Number(config, "bitDepth");
        info.colorPrimaries = Number(config, "colorPrimaries");
        info.transferCharacteristics = Number(config, "transferCharacteristics");
        info.matrixCoefficients = Number(config, "matrixCoefficients");
    }
    if (const AmfValue* cll = Property(value.get(), "hdrCll"); IsObject(cll)) {
        info.maxFall = Number(cll, "maxFall");
        info.maxCll = Number(cll, "maxCLL");
    }
    if (const AmfValue* mdcv = Property(value.get(), "hdrMdcv"); IsObject(mdcv)) {
        for (std::size_t i = 0; i < kMasteringNames.size(); ++i) {
            info.mastering[i] = Number(mdcv, kMasteringNames[i]);
        }
    }
    return info;
}
