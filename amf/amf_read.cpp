#include "amf/amf_read.h"

#include "amf/amf_list.h"
#include "amf/amf_memory.h"

#include <bit>
#include <cstddef>

namespace {

std::uint64_t LoadBigEndian(const std::uint8_t* bytes, std::size_t size) {
    std::uint64_t result = 0;
    for (std::size_t i = 0; i < size; ++i) {
        result = result << 8 | bytes[i];
    }
    return result;
}

// AMF0 2.2: an IEEE 754 double in network byte order.
double LoadDouble(const std::uint8_t (&bytes)[8]) {
    return std::bit_cast<double>(LoadBigEndian(bytes, sizeof bytes));
}

// One top-level read: the byte source, the current container nesting, what is left of the
// value budget, and whether the data broke off.
class ReadSession {
public:
    ReadSession(AmfReadFunc source, void* sourceContext, bool keepPartialValues = false)
        : read(source), context(sourceContext), keepPartial(keepPartialValues) {}

    template <std::size_t N>
    [[nodiscard]] bool Read(std::uint8_t (&buffer)[N]) {
        return Read(buffer, N);
    }
    [[nodiscard]] bool Read(void* buffer, std::uint16_t count) {
        if (read(buffer, count, context) != std::int64_t{count}) {
            damaged = true;
            return false;
        }
        consumed += count;
        return true;
    }

    // Once the data has broken off, a partial read ends every open container with what it
    // holds, so nothing after the damage is read as if it were in step.
    bool EndsAtDamage() const { return keepPartial && damaged; }
    AmfReadOutcome Outcome() const { return {damaged, consumed}; }

    // A new value of `type`, or null when the budget is spent or memory runs out. Taken before
    // the value's bytes are read, so a value beyond the budget consumes only its marker.
    AmfValuePtr NewValue(AmfType type) {
        if (valuesLeft == 0) {
            return nullptr;
        }
        --valuesLeft;
        return AmfValuePtr(AmfNewValue(type));
    }

    // Marks one container level for the lifetime of the scope, if the bound allows it.
    class Nesting {
    public:
        explicit Nesting(ReadSession& owner) : session(owner), entered(owner.depth < kAmfMaxDepth) {
            if (entered) {
                ++session.depth;
            }
        }
        ~Nesting() {
            if (entered) {
                --session.depth;
            }
        }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

        bool Entered() const { return entered; }

    private:
        ReadSession& session;
        const bool entered;
    };

private:
    const AmfReadFunc read;
    void* const context;
    const bool keepPartial;
    bool damaged = false;
    std::uint64_t consumed = 0;
    int depth = 0;
    std::uint32_t valuesLeft = kAmfMaxValues;
};

AmfValuePtr ReadValue(ReadSession& session);

AmfValuePtr ReadNumberBody(ReadSession& session) {
    AmfValuePtr value = session.NewValue(AMF_NUMBER);
    std::uint8_t bytes[8];
    if (!value || !session.Read(bytes)) {
        return nullptr;
    }
    value->number = LoadDouble(bytes);
    return value;
}

AmfValuePtr ReadBooleanBody(ReadSession& session) {
    AmfValuePtr value = session.NewValue(AMF_BOOLEAN);
    if (!value || !session.Read(&value->flag, 1)) {
        return nullptr;
    }
    return value;
}

// AMF0 2.4: 16-bit byte count, then the bytes, stored unchanged.
AmfValuePtr ReadStringBody(ReadSession& session) {
    AmfValuePtr value = session.NewValue(AMF_STRING);
    std::uint8_t lengthBytes[2];
    if (!value || !session.Read(lengthBytes)) {
        return nullptr;
    }
    const auto count = static_cast<std::uint16_t>(LoadBigEndian(lengthBytes, 2));
    if (count == 0) {
        return value;
    }
    // Owned by the value from here on, so a failed read releases it with the value.
    value->chars = AmfNewChars(count);
    if (!value->chars) {
        return nullptr;
    }
    value->charCount = count;
    if (!session.Read(value->chars, count)) {
        return nullptr;
    }
    return value;
}

// AMF0 2.13: 64-bit double, then the signed 16-bit time zone.
AmfValuePtr ReadDateBody(ReadSession& session) {
    AmfValuePtr value = session.NewValue(AMF_DATE);
    std::uint8_t dateBytes[8];
    std::uint8_t zoneBytes[2];
    if (!value || !session.Read(dateBytes) || !session.Read(zoneBytes)) {
        return nullptr;
    }
    value->date = LoadDouble(dateBytes);
    value->timeZone = static_cast<std::int16_t>(LoadBigEndian(zoneBytes, 2));
    return value;
}

// Object (AMF0 2.5) and ECMA array (AMF0 2.10) share the property loop. The ECMA array's
// associative count is read and ignored: both end at the first value that cannot be read.
AmfValuePtr ReadPropertiesBody(ReadSession& session, AmfType type) {
    ReadSession::Nesting nesting(session);
    if (!nesting.Entered()) {
        return nullptr;
    }
    AmfValuePtr container = session.NewValue(type);
    std::uint8_t associativeCount[4];
    if (!container || (type == AMF_ECMA_ARRAY && !session.Read(associativeCount))) {
        return nullptr;
    }
    // Every pass spends at least the name's share of the value budget, so the loop ends.
    for (;;) {
        AmfValuePtr name = ReadStringBody(session);
        if (!name) {
            return session.EndsAtDamage() ? std::move(container) : nullptr;
        }
        AmfValuePtr value = ReadValue(session);
        if (!value) {
            return container;
        }
        if (!AmfAppendProperty(container.get(), name.get(), value.get())) {
            return nullptr;
        }
        name.release();
        value.release();
        if (session.EndsAtDamage()) {
            return container;
        }
    }
}

AmfValuePtr ReadObjectBody(ReadSession& session) {
    return ReadPropertiesBody(session, AMF_OBJECT);
}

AmfValuePtr ReadEcmaArrayBody(ReadSession& session) {
    return ReadPropertiesBody(session, AMF_ECMA_ARRAY);
}

// AMF0 2.12. Nodes are allocated as elements arrive, never for the claimed count, and each
// element spends value budget, so a huge count ends at the data or at the budget.
AmfValuePtr ReadStrictArrayBody(ReadSession& session) {
    ReadSession::Nesting nesting(session);
    if (!nesting.Entered()) {
        return nullptr;
    }
    AmfValuePtr array = session.NewValue(AMF_STRICT_ARRAY);
    std::uint8_t countBytes[4];
    if (!array || !session.Read(countBytes)) {
        return nullptr;
    }
    const std::uint64_t count = LoadBigEndian(countBytes, 4);
    for (std::uint64_t i = 0; i < count; ++i) {
        AmfValuePtr element = ReadValue(session);
        if (!element) {
            return session.EndsAtDamage() ? std::move(array) : nullptr;
        }
        if (!AmfListAppend(&array->items, element.get())) {
            return nullptr;
        }
        element.release();
        if (session.EndsAtDamage()) {
            return array;
        }
    }
    return array;
}

AmfValuePtr ReadValue(ReadSession& session) {
    std::uint8_t marker[1];
    if (!session.Read(marker)) {
        return nullptr;
    }
    switch (marker[0]) {
    case AMF_NUMBER:
        return ReadNumberBody(session);
    case AMF_BOOLEAN:
        return ReadBooleanBody(session);
    case AMF_STRING:
        return ReadStringBody(session);
    case AMF_OBJECT:
        return ReadObjectBody(session);
    case AMF_NULL:
    case AMF_UNDEFINED:
        return session.NewValue(static_cast<AmfType>(marker[0]));
    case AMF_ECMA_ARRAY:
        return ReadEcmaArrayBody(session);
    case AMF_STRICT_ARRAY:
        return ReadStrictArrayBody(session);
    case AMF_DATE:
        return ReadDateBody(session);
    default:
        // No enumerator: the marker alone is consumed.
        return nullptr;
    }
}

AmfValue* ReadTopLevel(AmfValuePtr (*body)(ReadSession&), AmfReadFunc read, void* context) {
    if (!read) {
        return nullptr;
    }
    ReadSession session(read, context);
    return body(session).release();
}

} // namespace

AmfValue* AmfReadValueUpToDamage(AmfReadFunc read, void* context, AmfReadOutcome& outcome) {
    outcome = {};
    if (!read) {
        return nullptr;
    }
    ReadSession session(read, context, true);
    AmfValuePtr value = ReadValue(session);
    outcome = session.Outcome();
    return value.release();
}

AmfValue* AmfReadValue(AmfReadFunc read, void* context) {
    return ReadTopLevel(ReadValue, read, context);
}

AmfValue* AmfReadString(AmfReadFunc read, void* context) {
    return ReadTopLevel(ReadStringBody, read, context);
}

AmfValue* AmfReadNumber(AmfReadFunc read, void* context) {
    return ReadTopLevel(ReadNumberBody, read, context);
}

AmfValue* AmfReadBoolean(AmfReadFunc read, void* context) {
    return ReadTopLevel(ReadBooleanBody, read, context);
}

AmfValue* AmfReadObject(AmfReadFunc read, void* context) {
    return ReadTopLevel(ReadObjectBody, read, context);
}

AmfValue* AmfReadEcmaArray(AmfReadFunc read, void* context) {
    return ReadTopLevel(ReadEcmaArrayBody, read, context);
}

AmfValue* AmfReadStrictArray(AmfReadFunc read, void* context) {
    return ReadTopLevel(ReadStrictArrayBody, read, context);
}

AmfValue* AmfReadDate(AmfReadFunc read, void* context) {
    return ReadTopLevel(ReadDateBody, read, context);
}
