/*
 * Walks an AMF value tree recursively and renders it either as one line of text or through a
 * JsonWriter. The two walks have the same shape: scalars are written directly, containers call
 * back for their children with the depth raised by one, and a missing or too deep value gets a
 * placeholder. They differ in detail, as only the text form shortens long arrays and marks dates.
 */
#include "tools/report/amf_text.h"

namespace {

// Arrays longer than this are shown as their length on a line of text.
constexpr std::int32_t kMaxInlineElements = 8;
// Deeper values are cut; the AMF0 reader builds no deeper trees than its own bound anyway.
constexpr int kMaxDepth = 64;

// Built from pointer and count, so a zero byte inside the string does not cut it short; a null
// pointer gives an empty string.
std::string StringText(const AmfValue* value) {
    return value->chars ? std::string(value->chars, value->charCount) : std::string();
}

// Declared ahead because containers and values call each other.
void AppendText(std::string& out, const AmfValue* value, int depth);

void AppendProperties(std::string& out, const AmfValue* container, int depth) {
    out += "{";
    bool first = true;
    // The walk goes from key node to key node; the value belonging to a key is fetched from that
    // key.
    for (const AmfNode* key = AmfFirstNode(container); key; key = AmfNextProperty(key)) {
        out += first ? "" : ", ";
        first = false;
        out += PrintableText(AmfKeyText(key)) + ": ";
        AppendText(out, AmfPropertyValue(key), depth + 1);
    }
    out += "}";
}

void AppendElements(std::string& out, const AmfValue* array, int depth) {
    const std::int32_t count = AmfNodeCount(array);
    // Eight elements are still written out, while nine become "[9 values]". The test comes before
    // the elements are visited, so a long array costs no recursion.
    if (count > kMaxInlineElements) {
        out += "[" + std::to_string(count) + " values]";
        return;
    }
    out += "[";
    bool first = true;
    // An array of true and null becomes "[true, null]": the separator is empty before the first
    // element only.
    for (const AmfNode* node = AmfFirstNode(array); node; node = AmfNextNode(node)) {
        out += first ? "" : ", ";
        first = false;
        AppendText(out, AmfNodeValue(node), depth + 1);
    }
    out += "]";
}

void AppendText(std::string& out, const AmfValue* value, int depth) {
    // The root has depth 0, so values down to depth 64 are shown and one at 65 becomes "?". This
    // also bounds the recursion, and so the stack it uses.
    if (!value || depth > kMaxDepth) {
        out += "?";
        return;
    }
    switch (value->marker) {
    case AMF_NUMBER:
        out += ShortestNumber(value->number);
        break;
    case AMF_BOOLEAN:
        out += value->flag ? "true" : "false";
        break;
    case AMF_STRING:
        out += JsonString(StringText(value));
        break;
    case AMF_OBJECT:
    case AMF_ECMA_ARRAY:
        AppendProperties(out, value, depth);
        break;
    case AMF_STRICT_ARRAY:
        AppendElements(out, value, depth);
        break;
    case AMF_DATE:
        out += "date " + ShortestNumber(value->date) + " ms";
        break;
    case AMF_NULL:
        out += "null";
        break;
    case AMF_UNDEFINED:
        out += "undefined";
        break;
    }
}

// Unlike the text form, this writes strict arrays in full, however long they are.
void WriteJson(JsonWriter& json, const AmfValue* value, int depth) {
    if (!value || depth > kMaxDepth) {
        // Something has to be written even here: the caller may just have written a key, and a key
        // without a value would not be valid JSON.
        json.Null();
        return;
    }
    switch (value->marker) {
    case AMF_NUMBER:
        json.Number(value->number);
        break;
    case AMF_BOOLEAN:
        json.Bool(value->flag != 0);
        break;
    case AMF_STRING:
        json.String(StringText(value));
        break;
    case AMF_OBJECT:
    case AMF_ECMA_ARRAY:
        json.BeginObject();
        for (const AmfNode* key = AmfFirstNode(value); key; key = AmfNextProperty(key)) {
            json.Key(AmfKeyText(key));
            WriteJson(json, AmfPropertyValue(key), depth + 1);
        }
        json.EndObject();
        break;
    case AMF_STRICT_ARRAY:
        json.BeginArray();
        for (const AmfNode* node = AmfFirstNode(value); node; node = AmfNextNode(node)) {
            WriteJson(json, AmfNodeValue(node), depth + 1);
        }
        json.EndArray();
        break;
    case AMF_DATE:
        // Written as a bare number, so a reader of the JSON cannot tell a date from an ordinary
        // number.
        json.Number(value->date);
        break;
    case AMF_NULL:
    case AMF_UNDEFINED:
        // JSON has no undefined, so the two become the same.
        json.Null();
        break;
    }
}

} // namespace

std::string AmfKeyText(const AmfNode* keyNode) {
    const AmfValue* key = AmfNodeValue(keyNode);
    // A missing key value, or one that is not a string, gives an empty name, so the property
    // itself is still reported.
    return key && key->marker == AMF_STRING ? StringText(key) : std::string();
}

std::string AmfValueText(const AmfValue* value) {
    std::string out;
    AppendText(out, value, 0);
    return out;
}

void WriteAmfJson(JsonWriter& json, const AmfValue* value) {
    WriteJson(json, value, 0);
}
