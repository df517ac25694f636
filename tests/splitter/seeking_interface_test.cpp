// The splitter's IMediaSeeking: capabilities, time format, duration, positions and rates.
#include "splitter_fixture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Checks that IMediaSeeking answers alike whether it is asked of the filter or of either output
// pin. Each test gets a connected splitter with the default 3 s script and loops over the same
// three interfaces. Values set through one interface and read through another show that the
// segment and the rate belong to the filter, not to a pin. One test pauses the splitter before it
// seeks, to watch the new segment reach a sink as well.
constexpr DWORD kSupported = 0x37;
// GUID of the frame time format, a format the filter does not support.
constexpr GUID kTimeFormatFrame = {
    0x7B785570, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};

// The same answers through the filter's interface and through each output pin's.
class SeekingInterfaceTest : public SplitterFixture {
protected:
    void SetUp() override {
        Build(DefaultScript());
        // Index 0 is the filter, 1 and 2 are the output pins; the rate test relies on this order.
        interfaces = {ComPtr<IMediaSeeking>(FilterSeeking()), PinSeeking(0), PinSeeking(1)};
    }
    void TearDown() override {
        // These are references on the filter and its pins. They must go first, because the base
        // TearDown compares the count of live objects with the count from before the build.
        interfaces.clear();
        SplitterFixture::TearDown();
    }
    HRESULT SetSegment(LONGLONG start, LONGLONG stop) {
        // SetPositions takes addresses, so the by-value parameters serve as its in/out variables
        // and the caller's values stay untouched.
        return FilterSeeking()->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                             AM_SEEKING_AbsolutePositioning);
    }
    std::vector<ComPtr<IMediaSeeking>> interfaces;
};

TEST_F(SeekingInterfaceTest, ReportsItsCapabilities) {
    for (const auto& seeking : interfaces) {
        DWORD caps = 0;
        EXPECT_EQ(seeking->GetCapabilities(&caps), S_OK);
        EXPECT_EQ(caps, kSupported);
        EXPECT_EQ(seeking->GetCapabilities(nullptr), E_POINTER);

        // A request met only in part gives S_FALSE and is cut down to the supported bits: here the
        // absolute seeking bit stays and the current position bit is cleared.
        caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetCurrentPos;
        EXPECT_EQ(seeking->CheckCapabilities(&caps), S_FALSE);
        EXPECT_EQ(caps, static_cast<DWORD>(AM_SEEKING_CanSeekAbsolute));
        // When nothing requested is supported the result is E_FAIL, and the mask comes back as it
        // was passed, not as zero.
        caps = AM_SEEKING_CanGetCurrentPos;
        EXPECT_EQ(seeking->CheckCapabilities(&caps), E_FAIL);
        EXPECT_EQ(caps, static_cast<DWORD>(AM_SEEKING_CanGetCurrentPos));
        caps = kSupported;
        EXPECT_EQ(seeking->CheckCapabilities(&caps), S_OK);
        // An empty request succeeds, since no requested bit is missing.
        caps = 0;
        EXPECT_EQ(seeking->CheckCapabilities(&caps), S_OK);
        EXPECT_EQ(seeking->CheckCapabilities(nullptr), E_POINTER);
    }
}

TEST_F(SeekingInterfaceTest, KnowsOnlyReferenceTime) {
    for (const auto& seeking : interfaces) {
        EXPECT_EQ(seeking->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME), S_OK);
        EXPECT_EQ(seeking->IsFormatSupported(&kTimeFormatFrame), S_FALSE);
        EXPECT_EQ(seeking->IsFormatSupported(nullptr), E_POINTER);
        EXPECT_EQ(seeking->IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME), S_OK);
        // A refused format and a null pointer give the same E_INVALIDARG here, while
        // IsFormatSupported answers S_FALSE and E_POINTER.
        EXPECT_EQ(seeking->SetTimeFormat(&kTimeFormatFrame), E_INVALIDARG);
        EXPECT_EQ(seeking->SetTimeFormat(nullptr), E_INVALIDARG);
        EXPECT_EQ(seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME), S_OK);
        GUID format{};
        EXPECT_EQ(seeking->GetTimeFormat(&format), S_OK);
        EXPECT_TRUE(IsEqualGUID(format, TIME_FORMAT_MEDIA_TIME));
        // Cleared so that the GUID left by GetTimeFormat cannot satisfy the next check.
        format = GUID{};
        EXPECT_EQ(seeking->QueryPreferredFormat(&format), S_OK);
        EXPECT_TRUE(IsEqualGUID(format, TIME_FORMAT_MEDIA_TIME));
        // Conversion is refused even from reference time to itself.
        LONGLONG converted = 0;
        EXPECT_EQ(seeking->ConvertTimeFormat(&converted, &TIME_FORMAT_MEDIA_TIME, 5,
                                             &TIME_FORMAT_MEDIA_TIME),
                  E_NOTIMPL);
    }
}

TEST_F(SeekingInterfaceTest, ReportsDurationAvailabilityAndPositions) {
    // Units are 100 ns, so the segment runs from 1 s to 2.5 s of a 3 s script. Its start and stop
    // differ from 0 and from the duration, so a mixed-up answer shows.
    const LONGLONG start = 10'000'000;
    ASSERT_EQ(SetSegment(start, 25'000'000), S_OK);
    for (const auto& seeking : interfaces) {
        LONGLONG value = -1;
        EXPECT_EQ(seeking->GetDuration(&value), S_OK);
        EXPECT_EQ(value, kScriptDuration);
        value = -1;
        EXPECT_EQ(seeking->GetStopPosition(&value), S_OK);
        EXPECT_EQ(value, kScriptDuration) << "the duration, not the segment's stop";
        EXPECT_EQ(seeking->GetCurrentPosition(&value), E_NOTIMPL);
        LONGLONG earliest = -1;
        LONGLONG latest = -1;
        EXPECT_EQ(seeking->GetAvailable(&earliest, &latest), S_OK);
        EXPECT_EQ(earliest, 0);
        EXPECT_EQ(latest, kScriptDuration);
        // The earliest position is written before the null latest pointer is refused, so a failed
        // call still changes it.
        earliest = -1;
        EXPECT_EQ(seeking->GetAvailable(&earliest, nullptr), E_POINTER);
        EXPECT_EQ(earliest, 0);
        EXPECT_EQ(seeking->GetPositions(nullptr, nullptr), S_OK);
        // The segment's start comes from GetPositions, although GetCurrentPosition is not
        // implemented.
        LONGLONG current = -1;
        EXPECT_EQ(seeking->GetPositions(&current, nullptr), S_OK);
        EXPECT_EQ(current, start);
        LONGLONG preroll = -1;
        EXPECT_EQ(seeking->GetPreroll(&preroll), S_OK);
        EXPECT_EQ(preroll, 0);
        EXPECT_EQ(seeking->GetDuration(nullptr), E_POINTER);
    }
}

// A host stop before the end: the segment's stop is reported by GetPositions as soon as
// the seek returns, while GetStopPosition keeps reporting the duration.
TEST_F(SeekingInterfaceTest, AHostStopBeforeTheEndIsNoStopPosition) {
    constexpr LONGLONG kStart = 10'000'000;
    constexpr LONGLONG kHostStop = 25'000'000;
    // Paused before the seek, so that the seek has to replace a segment already in progress.
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_EQ(SetSegment(kStart, kHostStop), S_OK);
    for (const auto& seeking : interfaces) {
        LONGLONG segmentStop = -1;
        LONGLONG stopPosition = -1;
        EXPECT_EQ(seeking->GetPositions(nullptr, &segmentStop), S_OK);
        EXPECT_EQ(seeking->GetStopPosition(&stopPosition), S_OK);
        EXPECT_EQ(segmentStop, kHostStop) << "the stop of the segment the worker began";
        EXPECT_EQ(stopPosition, kScriptDuration) << "the duration, not the segment's stop";
    }
    // The announcement comes from another thread, hence the wait. Any matching event will do,
    // because the segment begun by Pause may have been recorded earlier.
    EXPECT_TRUE(Sink(0).WaitFor([](const std::vector<TestSinkEvent>& events) {
        return std::any_of(events.begin(), events.end(), [](const TestSinkEvent& e) {
            return e.kind == TestSinkEvent::kNewSegment && e.start == kStart && e.stop == kHostStop;
        });
    })) << "no segment announced up to the host's stop";
}

TEST_F(SeekingInterfaceTest, TakesOnlyPositiveRates) {
    // NaN compares false with every number, so a check written as `rate <= 0` would let it
    // through.
    const double refused[] = {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()};
    for (const auto& seeking : interfaces) {
        for (double rate : refused) {
            SCOPED_TRACE(::testing::Message() << rate);
            EXPECT_EQ(seeking->SetRate(rate), E_INVALIDARG);
        }
        // The refused values must leave the rate at 1.0. This has to be read before the pin sets
        // 0.5 below, as the rate is shared.
        double rate = 0.0;
        EXPECT_EQ(seeking->GetRate(&rate), S_OK);
        EXPECT_EQ(rate, 1.0);
    }
    EXPECT_EQ(interfaces[1]->SetRate(0.5), S_OK);
    double rate = 0.0;
    EXPECT_EQ(FilterSeeking()->GetRate(&rate), S_OK);
    EXPECT_EQ(rate, 0.5) << "a pin sets the filter's rate";
    EXPECT_EQ(FilterSeeking()->SetRate(1e300), S_OK) << "no upper limit";
    EXPECT_EQ(FilterSeeking()->GetRate(nullptr), E_POINTER);
}

} // namespace
