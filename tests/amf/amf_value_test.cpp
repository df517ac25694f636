// AMF0 values and lists: strings, accessors, property walks, appends and running out of memory.
#include "amf/amf_list.h"
#include "amf/amf_memory.h"
#include "amf/amf_value.h"

#include "amf_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Exercises the AMF0 value and list functions and checks most results through Dump, which also
// verifies links, counts and terminators. Ownership runs through the cases: a successful append
// hands its values to the container, a refused or failed one leaves them with the caller, and a
// removal hands the item back to be freed. The last cases arm an allocation failure, run one
// operation and then ask whether the failure was used up.
TEST(AmfValueTest, MakeStringCopiesAndTerminates) {
    const AmfValuePtr text(AmfMakeString("abc", 2));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Dump(text.get()), R"("ab")");

    // Either a null pointer or a zero length makes the empty string, even when the other argument
    // claims 5 characters or points at text.
    for (const char* bytes : {static_cast<const char*>(nullptr), "abc"}) {
        SCOPED_TRACE(::testing::Message() << (bytes ? bytes : "null"));
        const AmfValuePtr empty(AmfMakeString(bytes, bytes ? 0 : 5));
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->charCount, 0);
        EXPECT_EQ(empty->chars, nullptr);
    }
}

TEST(AmfValueTest, AccessorsTolerateNullAndNonContainers) {
    const AmfValuePtr number(AmfReadNumber(
        [](void* buffer, std::uint64_t count, void*) -> std::int64_t {
            std::memset(buffer, 0x7F, count);
            return static_cast<std::int64_t>(count);
        },
        nullptr));
    ASSERT_NE(number, nullptr);
    for (const AmfValue* value : {static_cast<AmfValue*>(nullptr), number.get()}) {
        EXPECT_EQ(AmfFirstNode(value), nullptr);
        EXPECT_EQ(AmfNodeCount(value), 0);
    }
    EXPECT_EQ(AmfNodeValue(nullptr), nullptr);
    EXPECT_EQ(AmfNextNode(nullptr), nullptr);
    EXPECT_EQ(AmfPropertyValue(nullptr), nullptr);
    EXPECT_EQ(AmfNextProperty(nullptr), nullptr);
    AmfFree(nullptr);
}

TEST(AmfValueTest, PropertyWalkStopsAtTheLastProperty) {
    const AmfValuePtr object(AmfNewValue(AMF_OBJECT));
    ASSERT_NE(AmfAppendProperty(object.get(), AmfMakeString("k", 1), AmfNewValue(AMF_NULL)),
              nullptr);
    const AmfNode* key = AmfFirstNode(object.get());
    EXPECT_EQ(AmfPropertyValue(key)->marker, AMF_NULL);
    // The object has two nodes, the key and its value, and nothing follows the value.
    EXPECT_EQ(AmfNextProperty(key), nullptr);
    EXPECT_EQ(AmfPropertyValue(AmfNextNode(key)), nullptr) << "a value node has no successor";
}

TEST(AmfValueTest, ListRemoveRelinksEitherEnd) {
    const AmfValuePtr array(AmfNewValue(AMF_STRICT_ARRAY));
    AmfList& list = array->items;
    for (const char* text : {"a", "b", "c", "d"}) {
        SCOPED_TRACE(::testing::Message() << text);
        ASSERT_NE(AmfListAppend(&list, AmfMakeString(text, 1)), nullptr);
    }
    // The four removals cover each position: b has neighbours on both sides, d is the tail, a the
    // head, and c the only node left, after which both ends must be null.
    AmfFree(AmfListRemove(&list, list.firstNode->next)); // b
    AmfFree(AmfListRemove(&list, list.lastNode));        // d
    EXPECT_EQ(Dump(array.get()), R"(["a","c"])");
    AmfFree(AmfListRemove(&list, list.firstNode));
    AmfFree(AmfListRemove(&list, list.firstNode));
    EXPECT_EQ(Dump(array.get()), "[]");
    EXPECT_EQ(list.firstNode, nullptr);
    EXPECT_EQ(list.lastNode, nullptr);
}

TEST(AmfValueTest, AppendRefusesWhatItCannotOwn) {
    const AmfValuePtr array(AmfNewValue(AMF_STRICT_ARRAY));
    const AmfValuePtr name(AmfMakeString("k", 1));
    const AmfValuePtr value(AmfNewValue(AMF_NULL));
    // The smart pointers keep ownership throughout; an append that returned null and yet kept a
    // value would lead to it being freed twice.
    EXPECT_EQ(AmfListAppend(nullptr, value.get()), nullptr);
    EXPECT_EQ(AmfListAppend(&array->items, nullptr), nullptr);
    EXPECT_EQ(AmfAppendProperty(array.get(), name.get(), value.get()), nullptr)
        << "a strict array holds no properties";
    EXPECT_EQ(AmfAppendProperty(nullptr, name.get(), value.get()), nullptr);
    EXPECT_EQ(AmfNodeCount(array.get()), 0);
}

TEST(AmfValueTest, FailedPropertyAppendLeavesNoKeyBehind) {
    const AmfValuePtr object(AmfNewValue(AMF_ECMA_ARRAY));
    ASSERT_NE(AmfAppendProperty(object.get(), AmfMakeString("a", 1), AmfNewValue(AMF_NULL)),
              nullptr);
    for (long failing : {0L, 1L}) { // the key node, then the value node
        const AmfValuePtr name(AmfMakeString("b", 1));
        const AmfValuePtr value(AmfNewValue(AMF_UNDEFINED));
        // Armed after name and value exist, since their own allocations would otherwise take the
        // failure. With 1 the key node is already in the list when the value node fails, and has
        // to come out again.
        AmfFailAllocationForTesting(failing);
        EXPECT_EQ(AmfAppendProperty(object.get(), name.get(), value.get()), nullptr);
        EXPECT_FALSE(AmfAllocationFailurePendingForTesting());
        EXPECT_EQ(Dump(object.get()), "ecma{a:null}") << failing;
    }
}

TEST(AmfValueTest, MakeStringOutOfMemoryIsNull) {
    for (long failing : {0L, 1L}) { // the value, then the characters
        AmfFailAllocationForTesting(failing);
        EXPECT_EQ(AmfMakeString("abc", 3), nullptr);
        EXPECT_FALSE(AmfAllocationFailurePendingForTesting());
    }
}

// Fails each allocation of the read in turn: every outcome is a sound tree or null, and
// nothing leaks (the leak checker of the sanitizer build sees the rest).
TEST(AmfValueTest, OutOfMemoryAnywhereInAReadReleasesWhatFailed) {
    const Bytes bytes =
        EcmaArray({{"s", String("text")},
                   {"o", Object({{"n", Number(1)}, {"a", StrictArray({String("x"), Null()})}})},
                   {"t", Boolean(true)}});
    const std::string whole = ReadAndDump(bytes);
    ASSERT_EQ(whole, R"(ecma{s:"text",o:{n:1,a:["x",null]},t:bool(1)})");
    bool exhausted = false;
    // A read that makes N allocations fails on passes 0 to N-1; pass N leaves the failure unused,
    // which shows that each allocation had its turn. The limit of 1000 only keeps the loop finite.
    for (long failing = 0; failing < 1000 && !exhausted; ++failing) {
        AmfFailAllocationForTesting(failing);
        const std::string dump = ReadAndDump(bytes);
        // Asked before -1 disarms the failure, which must not reach later allocations.
        exhausted = AmfAllocationFailurePendingForTesting();
        AmfFailAllocationForTesting(-1);
        if (exhausted) {
            EXPECT_EQ(dump, whole);
        } else {
            EXPECT_NE(dump, whole) << "allocation " << failing << " failed unnoticed";
        }
    }
    EXPECT_TRUE(exhausted);
}

} // namespace
