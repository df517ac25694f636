// Connecting the splitter: pin order, private interfaces, refused peers and failed discovery.
#include "splitter_fixture.h"

#include "platform/sdk/media_guids.h"

#include <string>

namespace {

// These tests take the splitter's pins through connecting, refusal, disconnecting and rebuilding.
// Outputs exist only after the input has connected, so the pin count tells the state: 1 for the
// input alone, 3 with the scripted video and audio outputs. Tests of the connection step itself
// start from BuildUnconnected, while the others start from Build, which leaves the graph ready to
// pause and play.
class ConnectionTest : public SplitterFixture {};

// QueryPinInfo hands out the owning filter with a reference added, which must be released here or
// the filter would never go away.
std::u16string NameOf(IPin* pin) {
    PIN_INFO info{};
    EXPECT_EQ(pin->QueryPinInfo(&info), S_OK);
    if (info.pFilter) {
        info.pFilter->Release();
    }
    return info.achName;
}

// Reports just the result code: an interface that was granted is released again when the local
// pointer goes out of scope.
HRESULT Query(IUnknown* object, REFIID iid) {
    ComPtr<IUnknown> answer;
    return object->QueryInterface(iid, reinterpret_cast<void**>(answer.Receive()));
}

TEST_F(ConnectionTest, OutputPinsComeFirstInCreationOrderThenTheInput) {
    Build(DefaultScript());
    EXPECT_EQ(splitter->GetPinCount(), 3);
    EXPECT_EQ(NameOf(splitter->GetPin(0)), u"Video");
    EXPECT_EQ(NameOf(splitter->GetPin(1)), u"Audio");
    EXPECT_EQ(NameOf(splitter->GetPin(2)), u"Input");
    // With three pins the valid indexes are 0 to 2, so 3 and -1 probe just past either end and
    // must give null.
    EXPECT_EQ(splitter->GetPin(3), nullptr);
    EXPECT_EQ(splitter->GetPin(-1), nullptr);

    ComPtr<IPin> found;
    EXPECT_EQ(splitter->FindPin(u"Audio", found.Receive()), S_OK);
    EXPECT_EQ(found.Get(), static_cast<IPin*>(splitter->GetPin(1)));
}

TEST_F(ConnectionTest, ThePrivateInterfacesAreTheFiltersAlone) {
    Build(DefaultScript());
    for (const IID& iid :
         {IID_IVTSeekingProperty, IID_IVTFLVBackdoor, IID_ISnapThumb, IID_IMediaSeeking,
          IID_IBaseFilter, IID_IMediaFilter, IID_IPersist, IID_IAMovieSetup, IID_IUnknown}) {
        EXPECT_EQ(Query(static_cast<IBaseFilter*>(splitter.Get()), iid), S_OK);
    }
    IPin* output = splitter->GetPin(0);
    IPin* input = splitter->Input();
    // The same three interfaces that the filter granted above are refused by both kinds of pin.
    // Media seeking differs: an output grants it and the input does not.
    for (const IID& iid : {IID_IVTSeekingProperty, IID_IVTFLVBackdoor, IID_ISnapThumb}) {
        EXPECT_EQ(Query(output, iid), E_NOINTERFACE);
        EXPECT_EQ(Query(input, iid), E_NOINTERFACE);
    }
    EXPECT_EQ(Query(output, IID_IMediaSeeking), S_OK);
    EXPECT_EQ(Query(input, IID_IMediaSeeking), E_NOINTERFACE);
    EXPECT_EQ(Query(input, IID_IPin), S_OK);
    EXPECT_EQ(output->QueryInterface(IID_IPin, nullptr), E_POINTER);
}

TEST_F(ConnectionTest, AnUpstreamPinWithoutAReaderOrOfTheSameDirectionIsRefused) {
    BuildUnconnected(DefaultScript());
    const CMediaType stream(MEDIATYPE_Stream);
    // Given a null reader, the fake pin answers E_NOINTERFACE for IAsyncReader, and that code is
    // expected back from the connection attempt.
    const ComPtr<IPin> noReader = CFakeSourcePin::Create(nullptr);
    EXPECT_EQ(splitter->Input()->ReceiveConnection(noReader.Get(), &stream), E_NOINTERFACE);
    // This pin does have a reader, so its direction is the one thing left to refuse.
    const ComPtr<IPin> input = CFakeSourcePin::Create(reader.Get(), PINDIR_INPUT);
    EXPECT_EQ(splitter->Input()->ReceiveConnection(input.Get(), &stream), VFW_E_INVALID_DIRECTION);
    EXPECT_EQ(splitter->GetPinCount(), 1);
    EXPECT_FALSE(splitter->Input()->IsConnected());
}

TEST_F(ConnectionTest, AnyMediaTypeConnectsWhenTheReaderIsThere) {
    BuildUnconnected(DefaultScript());
    // The upstream pin offers video rather than a byte stream, and the connection still succeeds
    // and discovers both outputs.
    const CMediaType video(MEDIATYPE_Video);
    EXPECT_EQ(splitter->Input()->ReceiveConnection(source.Get(), &video), S_OK);
    EXPECT_EQ(splitter->GetPinCount(), 3);
    EXPECT_TRUE(splitter->HoldsReader());
}

TEST_F(ConnectionTest, AFailedDiscoveryFailsTheConnectionAndLeavesNoOutputs) {
    BuildUnconnected(DefaultScript());
    // Makes output creation fail during the connection. The caller must get this same code back,
    // and the pin, the reader and the outputs must be as they were before the attempt.
    splitter->FailCreateOutputs(VFW_E_UNSUPPORTED_STREAM);
    EXPECT_EQ(ConnectInput(), VFW_E_UNSUPPORTED_STREAM);
    EXPECT_EQ(splitter->GetPinCount(), 1);
    EXPECT_FALSE(splitter->Input()->IsConnected());
    EXPECT_FALSE(splitter->HoldsReader());
}

TEST_F(ConnectionTest, TheInputPinProposesNoTypesAndTakesNoFlush) {
    Build(DefaultScript());
    IPin* input = splitter->Input();
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(input->EnumMediaTypes(types.Receive()), S_OK);
    AM_MEDIA_TYPE* type = nullptr;
    ULONG fetched = 0;
    // S_FALSE with nothing fetched is how an enumerator reports its end, so an empty list shows
    // here on the first call.
    EXPECT_EQ(types->Next(1, &type, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(input->BeginFlush(), E_UNEXPECTED);
    EXPECT_EQ(input->EndFlush(), E_UNEXPECTED);
    EXPECT_EQ(input->EndOfStream(), S_OK);
    IPin* output = splitter->GetPin(0);
    EXPECT_EQ(output->BeginFlush(), E_UNEXPECTED);
    EXPECT_EQ(output->EndFlush(), E_UNEXPECTED);
    EXPECT_EQ(output->EndOfStream(), E_UNEXPECTED);
}

TEST_F(ConnectionTest, NothingIsTornDownWhileThePinsAreActive) {
    Build(DefaultScript());
    ASSERT_EQ(Pause(), S_OK);
    // Refused while paused, and the pin count below confirms that no output was lost.
    EXPECT_EQ(splitter->Input()->Disconnect(), VFW_E_NOT_STOPPED);
    EXPECT_EQ(splitter->CallDeleteOutputs(), VFW_E_NOT_STOPPED);
    EXPECT_EQ(splitter->GetPinCount(), 3);
    // Starts at -1 so that the 0 expected below must have been written by the call.
    LONGLONG duration = -1;
    FilterSeeking()->GetDuration(&duration);
    EXPECT_EQ(duration, 0) << "reset even when refused";
    EXPECT_TRUE(splitter->OutputPin(0)->IsConnected());
    ASSERT_TRUE(WaitForEndOfStream()) << "playback goes on";
}

TEST_F(ConnectionTest, DisconnectingTheInputRetiresTheOutputsAndReconnectingMakesNewOnes) {
    Build(DefaultScript());
    // Compared as a difference, so releases made before this point do not matter.
    const int releases = splitter->ReaderReleases();
    ASSERT_EQ(splitter->Input()->Disconnect(), S_OK);
    EXPECT_EQ(splitter->GetPinCount(), 1);
    EXPECT_EQ(splitter->ReaderReleases(), releases + 1);
    EXPECT_FALSE(splitter->HoldsReader());
    // The far ends are checked too: a sink left connected would still point to an output that has
    // been retired.
    for (auto& sink : sinks) {
        EXPECT_FALSE(static_cast<CBasePin*>(sink->GetPin(0))->IsConnected());
    }
    ASSERT_EQ(ConnectInput(), S_OK);
    EXPECT_EQ(splitter->GetPinCount(), 3);
    // Rebuilt outputs are new pins without peers, so the sinks have to be connected again before
    // playback.
    EXPECT_FALSE(splitter->OutputPin(0)->IsConnected());
    ConnectOutputs();
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitForEndOfStream());
}

// COM's rule: a pin stays valid while anyone holds a reference to it, however often the
// outputs are rebuilt; once released it goes at the next rebuild.
TEST_F(ConnectionTest, AHeldPinOutlivesReconnectionsAndGoesAtTheRebuildAfterItsRelease) {
    Build(DefaultScript());
    const auto reconnect = [this] {
        ASSERT_EQ(splitter->Input()->Disconnect(), S_OK);
        ASSERT_EQ(ConnectInput(), S_OK);
    };
    // Reconnecting once before the baseline puts the count in the same state as the later ones,
    // with outputs that were rebuilt but not connected to the sinks.
    reconnect();
    const LONG objects = CBaseObject::ObjectsActive(); // the pins of this connection only
    ComPtr<IPin> held;
    ASSERT_EQ(splitter->FindPin(u"Video", held.Receive()), S_OK);
    // The baseline already includes one video pin. The rebuild adds a new one while the held one
    // stays, hence one object more; the next rebuild replaces the unheld pins and the excess
    // remains one.
    reconnect();
    ASSERT_EQ(CBaseObject::ObjectsActive(), objects + 1) << "the held pin beside the new ones";
    reconnect();
    ASSERT_EQ(CBaseObject::ObjectsActive(), objects + 1) << "and nothing more accumulates";
    EXPECT_EQ(NameOf(held.Get()), u"Video");
    PIN_DIRECTION direction = PINDIR_INPUT;
    EXPECT_EQ(held->QueryDirection(&direction), S_OK);
    EXPECT_EQ(direction, PINDIR_OUTPUT);
    ComPtr<IPin> peer;
    EXPECT_EQ(held->ConnectedTo(peer.Receive()), VFW_E_NOT_CONNECTED);
    // Dropping the reference comes before the rebuild because the rebuild is what clears out a
    // retired pin that nobody holds.
    held.Reset();
    reconnect();
    EXPECT_EQ(CBaseObject::ObjectsActive(), objects) << "released, it went at the next rebuild";
}

} // namespace
