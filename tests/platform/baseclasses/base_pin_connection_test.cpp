// Pin connection in the base classes: type agreement, failed attempts, direction and peers.
#include "base_test_filters.h"

#include "platform/sdk/com_memory.h"
#include "platform/sdk/media_guids.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

namespace {

using namespace base_test;

// Sets the major type and leaves the subtype and format unset. Connect treats such a type as a
// filter over the source's list instead of a type to use as it stands.
CMediaType PartialType(const GUID& major) {
    CMediaType type;
    type.SetType(&major);
    return type;
}

CMediaType AlteredSecondType() {
    CMediaType type = SecondType();
    // Turns the first format byte from 9 into 0xF6. The length and the other fields stay equal, so
    // the result differs from SecondType in the content of its format block alone.
    type.Format()[0] ^= 0xFF;
    return type;
}

struct ConnectCase {
    const char* name;
    std::function<CMediaType()> type; // null: no type given
    HRESULT result;
    int sinkChecks; // types the sink was asked to accept
};

using BasePinConnectionTest = BaseClassesTest;

// The source is asked before the sink, so checkCount tells how far a type got. With no type given,
// the first is refused by the sink (1) and the second accepted (2). The partial audio type passes
// over the first without asking, leaving 1. The altered type fails the source's own check, so the
// sink is asked 0 times.
TEST_F(BasePinConnectionTest, ConnectAgreesOnATypeBothPinsAccept) {
    const ConnectCase cases[] = {
        {"no type: the source's list, first refused", nullptr, S_OK, 2},
        {"partial type selecting the second", [] { return PartialType(MEDIATYPE_Audio); }, S_OK, 1},
        {"partial type selecting only the first", [] { return PartialType(MEDIATYPE_Video); },
         VFW_E_NO_ACCEPTABLE_TYPES, 1},
        {"full second type", SecondType, S_OK, 1},
        {"full first type, refused by the sink", FirstType, VFW_E_TYPE_NOT_ACCEPTED, 1},
        {"full type the source does not offer", AlteredSecondType, VFW_E_TYPE_NOT_ACCEPTED, 0},
    };
    for (const ConnectCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = Hold(new TestSourceFilter());
        auto sink = Hold(new TestSinkFilter());
        // An empty function means that Connect gets a null pointer, not a pointer to an empty
        // type. given is a local so that it lives until Connect returns.
        const CMediaType given = c.type ? c.type() : CMediaType();
        EXPECT_EQ(source->Out().Connect(&sink->In(), c.type ? &given : nullptr), c.result);
        EXPECT_EQ(sink->In().checkCount, c.sinkChecks);
        const bool connected = c.result == S_OK;
        EXPECT_EQ(source->Out().IsConnected(), connected);
        EXPECT_EQ(sink->In().IsConnected(), connected);
        if (connected) {
            EXPECT_TRUE(source->Out().CurrentMediaType() == SecondType());
            EXPECT_TRUE(sink->In().CurrentMediaType() == SecondType());
            EXPECT_EQ(source->Out().GetConnected(), static_cast<IPin*>(&sink->In()));
            EXPECT_EQ(sink->In().GetConnected(), static_cast<IPin*>(&source->Out()));
        } else {
            // A failed Connect must not leave behind an allocator from an attempt that was undone.
            EXPECT_EQ(source->Out().Allocator(), nullptr);
        }
        // Runs for the refused cases too, where neither pin is connected. The results are ignored
        // because only the connected cases have something to undo.
        source->Out().Disconnect();
        sink->In().Disconnect();
    }
}

// Connect tries the source's types in turn and calls BreakConnect on both pins after each failed
// attempt. The error returned depends on how the attempts failed: E_ABORT is passed on, while
// E_FAIL and E_INVALIDARG end as VFW_E_NO_ACCEPTABLE_TYPES.
TEST_F(BasePinConnectionTest, EveryFailedAttemptBreaksTheConnectionOnBothSides) {
    auto source = Hold(new TestSourceFilter());
    auto sink = Hold(new TestSinkFilter());
    // First type: refused by the sink; second: accepted, then CompleteConnect fails.
    sink->In().completeResult = E_ABORT;
    EXPECT_EQ(source->Out().Connect(&sink->In(), nullptr), E_ABORT)
        << "the failure of the last attempt reaches the caller";
    // One break for the type the sink refused and one for the type whose completion failed, on
    // each side.
    EXPECT_EQ(source->Out().breakConnectCount, 2);
    EXPECT_EQ(sink->In().breakConnectCount, 2);
    EXPECT_FALSE(source->Out().IsConnected());
    EXPECT_FALSE(sink->In().IsConnected());

    // A completion that fails with E_FAIL (a parser that finds no stream) is a refusal: the
    // caller hears what the system's pins say then.
    sink->In().completeResult = E_FAIL;
    EXPECT_EQ(source->Out().Connect(&sink->In(), nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
    EXPECT_FALSE(source->Out().IsConnected());
    EXPECT_FALSE(sink->In().IsConnected());

    // The sink accepts, the source's own completion (buffer negotiation) fails: the sink
    // is disconnected again. E_INVALIDARG, like E_FAIL, reads as a refusal of the type.
    sink->In().completeResult = S_OK;
    // DecideBufferSize passes this on to the allocator's SetProperties, which rejects it. By then
    // the sink has accepted the connection, so both ends have to be undone.
    source->Out().bufferSize = -1;
    EXPECT_EQ(source->Out().Connect(&sink->In(), nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
    EXPECT_FALSE(source->Out().IsConnected());
    EXPECT_FALSE(sink->In().IsConnected());
    EXPECT_EQ(sink->In().Allocator(), nullptr);
}

// Both pins are outputs, so the attempt ends with an error of its own instead of the one for types
// that do not match.
TEST_F(BasePinConnectionTest, ConnectRefusesPinsOfTheSameDirection) {
    auto first = Hold(new TestSourceFilter());
    auto second = Hold(new TestSourceFilter());
    EXPECT_EQ(first->Out().Connect(&second->Out(), nullptr), VFW_E_INVALID_DIRECTION);
    EXPECT_FALSE(first->Out().IsConnected());
    EXPECT_FALSE(second->Out().IsConnected());
}

// An input pin of the pull model: no IMemInputPin.
class PlainInputPin : public CBasePin {
public:
    explicit PlainInputPin(CBaseFilter* filter, CCritSec* lock)
        : CBasePin("PlainInputPin", filter, lock, nullptr, WIDE("Plain"), PINDIR_INPUT) {}
    // Accepts whatever it is asked, so that a failed connection to this pin cannot be due to the
    // media type.
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
    STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }
};

class PlainSinkFilter : public CBaseFilter {
public:
    PlainSinkFilter() : CBaseFilter("PlainSinkFilter", nullptr, &filterLock, GUID_NULL) {}
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &pin : nullptr; }

private:
    // Must stay declared before pin: the pin is built with the lock's address, and members are
    // destroyed in reverse order, so the lock outlives the pin.
    CCritSec filterLock;
    PlainInputPin pin{this, &filterLock};
};

TEST_F(BasePinConnectionTest, OutputPinNeedsAPeerWithMemInputPin) {
    auto source = Hold(new TestSourceFilter());
    auto plain = Hold(new PlainSinkFilter());
    // The types agree, but an output pin delivers through IMemInputPin and cannot complete without
    // it. The caller gets the failed query's own error, not VFW_E_NO_ACCEPTABLE_TYPES.
    EXPECT_EQ(source->Out().Connect(plain->GetPin(0), nullptr), E_NOINTERFACE);
    EXPECT_FALSE(plain->GetPin(0)->IsConnected());
}

using BasePinConnectionPairTest = ConnectedPair;

TEST_F(BasePinConnectionPairTest,
       ConnectionIsRefusedWhileConnectedAndDisconnectNeedsAStoppedFilter) {
    // First the connecting pin itself is taken, then its peer. In the second case the refusal
    // comes from the sink and reaches the caller unchanged, and the other source stays
    // unconnected.
    EXPECT_EQ(Out().Connect(&In(), nullptr), VFW_E_ALREADY_CONNECTED);
    auto other = Hold(new TestSourceFilter());
    EXPECT_EQ(other->Out().Connect(&In(), nullptr), VFW_E_ALREADY_CONNECTED);
    EXPECT_FALSE(other->Out().IsConnected());

    ASSERT_EQ(source->Pause(), S_OK);
    EXPECT_EQ(Out().Disconnect(), VFW_E_NOT_STOPPED);
    EXPECT_TRUE(Out().IsConnected());
    // The other source has no connected pin, so its Pause succeeds with nothing to activate. Being
    // paused is still enough for its pin to refuse a new connection.
    EXPECT_EQ(other->Pause(), S_OK);
    auto idleSink = Hold(new TestSinkFilter());
    EXPECT_EQ(other->Out().Connect(&idleSink->In(), nullptr), VFW_E_NOT_STOPPED);
    other->Stop();
    ASSERT_EQ(source->Stop(), S_OK);

    // Read as a baseline, because the Connect in SetUp may already have counted a break for the
    // first type, which the sink refuses.
    const int breaks = Out().breakConnectCount;
    EXPECT_EQ(Out().Disconnect(), S_OK);
    EXPECT_EQ(Out().breakConnectCount, breaks + 1);
    EXPECT_EQ(Out().Allocator(), nullptr);
    // A repeated Disconnect is harmless and reports S_FALSE, which is a success code.
    EXPECT_EQ(Out().Disconnect(), S_FALSE);
    // Starts as a real pin so that the null check shows the failed call clearing it.
    IPin* peer = &In();
    EXPECT_EQ(Out().ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(peer, nullptr);
    // Holds no value before the call, so the check on majortype relies on ConnectionMediaType
    // clearing the structure even when it fails.
    AM_MEDIA_TYPE type;
    EXPECT_EQ(Out().ConnectionMediaType(&type), VFW_E_NOT_CONNECTED);
    EXPECT_TRUE(IsEqualGUID(type.majortype, GUID_NULL));
    // Disconnecting the output pin does not disconnect its peer. The input pin is still connected
    // here, so it returns S_OK and not S_FALSE.
    EXPECT_EQ(In().Disconnect(), S_OK);
}

TEST_F(BasePinConnectionPairTest, ReportsThePeerTheTypeAndItsIdentity) {
    ComPtr<IPin> peer;
    ASSERT_EQ(Out().ConnectedTo(peer.Receive()), S_OK);
    EXPECT_EQ(peer.Get(), static_cast<IPin*>(&In()));

    // The pin fills the caller's structure and gives it a format block of its own. FreeMediaType
    // frees that block but not the structure, which is on the stack; DeleteMediaType would free
    // both.
    AM_MEDIA_TYPE type;
    ASSERT_EQ(In().ConnectionMediaType(&type), S_OK);
    EXPECT_TRUE(CMediaType(type) == SecondType());
    FreeMediaType(type);

    // The returned pFilter carries a reference that the caller has to release.
    PIN_INFO info;
    ASSERT_EQ(Out().QueryPinInfo(&info), S_OK);
    EXPECT_EQ(info.pFilter, static_cast<IBaseFilter*>(source.Get()));
    EXPECT_EQ(info.dir, PINDIR_OUTPUT);
    EXPECT_EQ(std::basic_string_view<WCHAR>(info.achName), WIDE("Out0"));
    info.pFilter->Release();

    // The string is allocated for the caller and goes back through CoTaskMemFree. This pin's id is
    // its name.
    LPWSTR id = nullptr;
    ASSERT_EQ(In().QueryId(&id), S_OK);
    EXPECT_EQ(std::basic_string_view<WCHAR>(id), WIDE("In"));
    CoTaskMemFree(id);

    PIN_DIRECTION direction = PINDIR_OUTPUT;
    EXPECT_EQ(In().QueryDirection(&direction), S_OK);
    EXPECT_EQ(direction, PINDIR_INPUT);
    const CMediaType first = FirstType();
    const CMediaType second = SecondType();
    // The pin still answers while connected. A refused type gives S_FALSE, which SUCCEEDED would
    // take for a yes, so callers have to compare with S_OK.
    EXPECT_EQ(In().QueryAccept(&second), S_OK);
    EXPECT_EQ(In().QueryAccept(&first), S_FALSE);
}

TEST_F(BasePinConnectionTest, PinInterfacesAndReferencesBelongToTheFilter) {
    auto sink = Hold(new TestSinkFilter());
    IPin* pin = &sink->In();
    ComPtr<IMemInputPin> memInput;
    ComPtr<IQualityControl> quality;
    EXPECT_EQ(ComPtr<IPin>(pin).As(IID_IMemInputPin, memInput), S_OK);
    EXPECT_EQ(ComPtr<IPin>(pin).As(IID_IQualityControl, quality), S_OK);
    EXPECT_EQ(quality->Notify(nullptr, Quality{}), E_NOTIMPL);

    // AddRef returns the new count, so one less is the count before it. That baseline includes the
    // references held by memInput and quality, which are still alive.
    const ULONG filterReferences = sink->AddRef() - 1;
    sink->Release();
    EXPECT_EQ(pin->AddRef(), filterReferences + 1) << "a pin reference is a filter reference";
    EXPECT_EQ(pin->Release(), filterReferences);

    auto source = Hold(new TestSourceFilter());
    ComPtr<IMemInputPin> notOffered;
    EXPECT_EQ(ComPtr<IPin>(&source->Out()).As(IID_IMemInputPin, notOffered), E_NOINTERFACE);
}

// The request starts from the downstream pin's requirements, or from zeros, and an alignment of 0
// is raised to 1. The source's DecideBufferSize then sets its own count and size, and both pins
// end up with the same allocator.
TEST_F(BasePinConnectionTest, AllocatorNegotiationPrefersTheDownstreamAllocator) {
    struct Case {
        const char* name;
        bool offerAllocator;
        bool hasRequirements;
        ALLOCATOR_PROPERTIES requirements;
        ALLOCATOR_PROPERTIES expectedRequest;
    };
    // The property values are in the order count, size, alignment, prefix. The third case
    // therefore asks for alignment 0 and prefix 8, and DecideBufferSize should see {0, 0, 1, 8}.
    const Case cases[] = {
        {"downstream allocator, no requirements", true, false, {}, {0, 0, 1, 0}},
        {"downstream requirements passed on", true, true, {3, 100, 16, 4}, {3, 100, 16, 4}},
        {"alignment 0 becomes 1", true, true, {0, 0, 0, 8}, {0, 0, 1, 8}},
        {"no downstream allocator: our own", false, false, {}, {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = Hold(new TestSourceFilter());
        auto sink = Hold(new TestSinkFilter());
        // These have to be set before Connect, which does the whole negotiation.
        sink->In().offerAllocator = c.offerAllocator;
        sink->In().hasRequirements = c.hasRequirements;
        sink->In().requirements = c.requirements;
        ASSERT_EQ(source->Out().Connect(&sink->In(), nullptr), S_OK);
        // Recorded on entry to DecideBufferSize, before the pin writes its own values, so it shows
        // what the base class proposed.
        const ALLOCATOR_PROPERTIES& seen = source->Out().lastRequest;
        EXPECT_EQ(seen.cBuffers, c.expectedRequest.cBuffers);
        EXPECT_EQ(seen.cbBuffer, c.expectedRequest.cbBuffer);
        EXPECT_EQ(seen.cbAlign, c.expectedRequest.cbAlign);
        EXPECT_EQ(seen.cbPrefix, c.expectedRequest.cbPrefix);
        ASSERT_NE(source->Out().Allocator(), nullptr);
        EXPECT_EQ(source->Out().Allocator(), sink->In().Allocator())
            << "the sink was notified of the allocator in use";
        // The number of buffers must match exactly, while the size is a minimum: an allocator may
        // round it up.
        ALLOCATOR_PROPERTIES granted{};
        source->Out().Allocator()->GetProperties(&granted);
        EXPECT_EQ(granted.cBuffers, source->Out().bufferCount);
        EXPECT_GE(granted.cbBuffer, source->Out().bufferSize);
        source->Out().Disconnect();
        sink->In().Disconnect();
    }
}

} // namespace
