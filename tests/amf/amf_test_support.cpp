// The AMF0 tests' counting byte source and container helpers.
#include "amf_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

// Builds AMF0 byte strings, serves them to a reader and turns the resulting tree into text the
// tests can compare. ReadAndDump runs that path: ByteSource::Read hands out the bytes and counts
// calls and shortfalls, the reader builds a value, and Dump prints it before it is freed. DumpTo
// and DumpList call each other down the tree, and CheckLinks examines a container's list before it
// is printed, so comparing a dump also tests the structure. Broken rules are recorded as non-fatal
// failures and the walk goes on.
Bytes operator+(Bytes left, const Bytes& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

Bytes Repeat(const Bytes& piece, std::size_t times) {
    Bytes result;
    result.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        result.insert(result.end(), piece.begin(), piece.end());
    }
    return result;
}

// Five bytes, the marker and the count; no elements follow, so a test can claim more than it
// supplies.
Bytes StrictArrayOf(std::uint32_t count) {
    return flvtest::ByteWriter().U8(AMF_STRICT_ARRAY).U32(count).Take();
}

Bytes EcmaArrayOf(std::uint32_t count) {
    return flvtest::ByteWriter().U8(AMF_ECMA_ARRAY).U32(count).Take();
}

Bytes ObjectEnd() {
    return {0x00, 0x00, 0x09};
}

std::int64_t ByteSource::Read(void* buffer, std::uint64_t count, void* context) {
    auto& source = *static_cast<ByteSource*>(context);
    ++source.calls;
    // The position never passes the end, so the subtraction cannot wrap. With 3 bytes left and 8
    // asked for, 3 are copied, the source is then used up, and the short return value tells the
    // reader.
    const std::size_t delivered = static_cast<std::size_t>(
        std::min<std::uint64_t>(count, source.bytes.size() - source.position));
    std::copy_n(source.bytes.begin() + static_cast<std::ptrdiff_t>(source.position), delivered,
                static_cast<std::uint8_t*>(buffer));
    source.position += delivered;
    if (delivered != count) {
        ++source.failedCalls;
    }
    return static_cast<std::int64_t>(delivered);
}

std::string ReadAndDump(const Bytes& bytes, std::size_t* consumed,
                        AmfValue* (*reader)(AmfReadFunc, void*)) {
    ByteSource source(bytes);
    const AmfValuePtr value(reader(ByteSource::Read, &source));
    if (consumed) {
        *consumed = source.position;
    }
    return Dump(value.get());
}

namespace {

void DumpChars(std::ostream& out, const AmfValue& string) {
    if (string.charCount == 0) {
        EXPECT_EQ(string.chars, nullptr) << "an empty string holds no buffer";
        return;
    }
    // The terminator sits just past the counted characters, so the buffer holds charCount + 1
    // bytes.
    EXPECT_EQ(string.chars[string.charCount], '\0') << "missing terminator";
    for (std::uint16_t i = 0; i < string.charCount; ++i) {
        // Where char is signed, 0xE9 would otherwise widen to ffffffe9 and be cut to \xff by the
        // five-byte buffer instead of printing as \xe9.
        const auto c = static_cast<unsigned char>(string.chars[i]);
        if (c >= 0x20 && c < 0x7F) {
            out << c;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out << escaped;
        }
    }
}

void CheckLinks(const AmfList& list) {
    std::int32_t walked = 0;
    const AmfNode* previous = nullptr;
    for (const AmfNode* node = list.firstNode; node; node = node->next) {
        EXPECT_EQ(node->prev, previous);
        EXPECT_NE(node->item, nullptr);
        previous = node;
        ++walked;
    }
    // An empty list passes with lastNode null and nodeCount 0, as previous and walked keep their
    // starting values.
    EXPECT_EQ(list.lastNode, previous);
    EXPECT_EQ(list.nodeCount, walked);
}

void DumpTo(std::ostream& out, const AmfValue* value);

void DumpList(std::ostream& out, const AmfValue& container, bool properties) {
    CheckLinks(container.items);
    const char* separator = "";
    if (properties) {
        EXPECT_EQ(AmfNodeCount(&container) % 2, 0) << "a property list ends with a key";
        // Keys and values alternate in one list, so {a:1,b:2} has four nodes and each step moves
        // over two.
        for (const AmfNode* key = AmfFirstNode(&container); key; key = AmfNextProperty(key)) {
            const AmfValue* name = AmfNodeValue(key);
            EXPECT_EQ(name->marker, AMF_STRING) << "key nodes hold names";
            out << separator;
            DumpChars(out, *name);
            out << ':';
            DumpTo(out, AmfPropertyValue(key));
            separator = ",";
        }
        return;
    }
    for (const AmfNode* node = AmfFirstNode(&container); node; node = AmfNextNode(node)) {
        out << separator;
        DumpTo(out, AmfNodeValue(node));
        separator = ",";
    }
}

void DumpTo(std::ostream& out, const AmfValue* value) {
    if (!value) {
        out << "<null>";
        return;
    }
    switch (value->marker) {
    case AMF_NUMBER:
        out << value->number;
        return;
    case AMF_BOOLEAN:
        out << "bool(" << int{value->flag} << ')';
        return;
    case AMF_STRING:
        out << '"';
        DumpChars(out, *value);
        out << '"';
        return;
    case AMF_NULL:
        out << "null";
        return;
    case AMF_UNDEFINED:
        out << "undefined";
        return;
    case AMF_DATE:
        // The default stream precision is six significant digits: 1500000000000 prints as 1.5e+12,
        // and values that differ only further down look alike.
        out << "date(" << value->date << ',' << value->timeZone << ')';
        return;
    case AMF_OBJECT:
        out << '{';
        DumpList(out, *value, true);
        out << '}';
        return;
    case AMF_ECMA_ARRAY:
        out << "ecma{";
        DumpList(out, *value, true);
        out << '}';
        return;
    case AMF_STRICT_ARRAY:
        out << '[';
        DumpList(out, *value, false);
        out << ']';
        return;
    }
    ADD_FAILURE() << "node with marker " << int{value->marker};
}

} // namespace

std::string Dump(const AmfValue* value) {
    std::ostringstream out;
    DumpTo(out, value);
    return out.str();
}

int NestingDepth(const AmfValue* value) {
    int depth = 0;
    // Bounded by the tree: each pass descends one level.
    while (value && (value->marker == AMF_OBJECT || value->marker == AMF_ECMA_ARRAY ||
                     value->marker == AMF_STRICT_ARRAY)) {
        ++depth;
        // Only the last node is followed: [[1],2] gives 1 and [2,[1]] gives 2, while an empty
        // container still adds its own level.
        const AmfNode* last = value->items.lastNode;
        value = last ? last->item : nullptr;
    }
    return depth;
}
