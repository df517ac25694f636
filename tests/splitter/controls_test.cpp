// The splitter's private controls: thumbnail switches, numbered settings, parameter sets.
#include "splitter_fixture.h"
#include "tests/support/wait_until.h"

namespace {

// These tests drive the splitter's private interfaces and read the effect back through accessors
// on the test splitter. SetUp builds a connected graph and obtains both interfaces, and each test
// then moves between stopped and paused as its rule requires. The later tests follow state that
// belongs to one segment, which a seek or a stop must reset even while the worker is still
// finishing its old cycle.
class ControlsTest : public SplitterFixture {
protected:
    void SetUp() override {
        Build(DefaultScript());
        ASSERT_EQ(
            splitter->QueryInterface(IID_ISnapThumb, reinterpret_cast<void**>(thumb.Receive())),
            S_OK);
        ASSERT_EQ(splitter->QueryInterface(IID_IVTFLVBackdoor,
                                           reinterpret_cast<void**>(backdoor.Receive())),
                  S_OK);
    }
    // Both pointers hold references to the splitter, so they are dropped before the base fixture
    // takes the graph down.
    void TearDown() override {
        thumb.Reset();
        backdoor.Reset();
        SplitterFixture::TearDown();
    }
    ComPtr<ISnapThumb> thumb;
    ComPtr<IVTFLVBackdoor> backdoor;
};

TEST_F(ControlsTest, ThumbnailSwitchesChangeOnlyWhileStopped) {
    EXPECT_EQ(thumb->SetThumbnailOption(TRUE), E_FAIL) << "the option needs the mode";
    EXPECT_FALSE(splitter->ThumbnailOption());

    ASSERT_EQ(Pause(), S_OK);
    EXPECT_EQ(thumb->SetThumbnailMode(TRUE), VFW_E_WRONG_STATE);
    // The mode is still off here, yet the answer is the wrong-state code and not E_FAIL, so the
    // state is checked before the mode.
    EXPECT_EQ(thumb->SetThumbnailOption(TRUE), VFW_E_WRONG_STATE);
    EXPECT_FALSE(splitter->ThumbnailMode());
    ASSERT_EQ(Stop(), S_OK);

    EXPECT_EQ(thumb->SetThumbnailMode(TRUE), S_OK);
    EXPECT_EQ(thumb->SetThumbnailOption(TRUE), S_OK);
    EXPECT_TRUE(splitter->ThumbnailMode());
    EXPECT_TRUE(splitter->ThumbnailOption());
    EXPECT_EQ(thumb->SetThumbnailMode(FALSE), S_OK);
    EXPECT_FALSE(splitter->ThumbnailOption()) << "turning the mode off turns the option off";
    thumb->Reserved();
}

TEST_F(ControlsTest, NumberedSettingsStoreTheirValueInAnyState) {
    LONG one = 1;
    LONG two = 2;
    ASSERT_EQ(Pause(), S_OK);
    EXPECT_EQ(backdoor->SetParameter(1, &one), S_OK);
    EXPECT_EQ(backdoor->SetParameter(2, &two), S_OK);
    EXPECT_EQ(splitter->AvcAnnexB(), 1);
    EXPECT_EQ(splitter->HevcAnnexB(), 2);
    LONG other = 7;
    // An unknown number is accepted and ignored, even with a null value, whereas a known number
    // needs a value and leaves the stored one alone when it is missing.
    EXPECT_EQ(backdoor->SetParameter(99, &other), S_OK);
    EXPECT_EQ(backdoor->SetParameter(99, nullptr), S_OK);
    EXPECT_EQ(backdoor->SetParameter(1, nullptr), E_POINTER);
    EXPECT_EQ(splitter->AvcAnnexB(), 1);
    EXPECT_EQ(splitter->HevcAnnexB(), 2);
}

TEST_F(ControlsTest, TheQueueTimeBoundIsSetInMillisecondsAndRefusesNegatives) {
    EXPECT_EQ(splitter->QueueTimeBound(), 100'000'000) << "10 s by default";
    // The bound is set in milliseconds but kept in units of 100 ns: 2,500 × 10,000 = 25,000,000.
    LONG bound = 2'500;
    EXPECT_EQ(backdoor->SetParameter(kBackdoorQueueTimeBoundMs, &bound), S_OK);
    EXPECT_EQ(splitter->QueueTimeBound(), 25'000'000);
    LONG negative = -1;
    EXPECT_EQ(backdoor->SetParameter(kBackdoorQueueTimeBoundMs, &negative), E_INVALIDARG);
    EXPECT_EQ(backdoor->SetParameter(kBackdoorQueueTimeBoundMs, nullptr), E_POINTER);
    EXPECT_EQ(splitter->QueueTimeBound(), 25'000'000);
    // Zero is a valid setting, unlike a negative one, and is stored as 0.
    LONG off = 0;
    EXPECT_EQ(backdoor->SetParameter(kBackdoorQueueTimeBoundMs, &off), S_OK);
    EXPECT_EQ(splitter->QueueTimeBound(), 0);
}

TEST_F(ControlsTest, FlushesAndStopsAskForTheParameterSetsAgain) {
    // Cleared first, so the 0 read after playback shows that pausing and playing to the end do not
    // raise the flag, and the later 1 comes from the seek.
    splitter->ClearResendParameterSets();
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_TRUE(WaitForEndOfStream());
    EXPECT_EQ(splitter->ResendParameterSets(), 0);
    ASSERT_EQ(SeekTo(FilterSeeking(), 10'000'000), S_OK);
    EXPECT_EQ(splitter->ResendParameterSets(), 1);
    splitter->ClearResendParameterSets();
    ASSERT_EQ(Stop(), S_OK);
    EXPECT_EQ(splitter->ResendParameterSets(), 1);
}

// The worker can still be in the old cycle when a seek or a stop flushes: what that cycle's
// last packet writes into the per-segment state must not outlast the command.
TEST_F(ControlsTest, TheOldCycleCannotUndoTheResetOfTheSegmentState) {
    // Waits until a command is pending and only then writes, so the write lands after the command
    // was issued but before the old cycle has ended.
    const auto writeOnceCommanded = [this] {
        EXPECT_TRUE(WaitUntil([this] { return splitter->CheckRequest(nullptr) != FALSE; }))
            << "no command reached the worker";
        splitter->MarkCycleState(7'000'000);
    };
    // The first cycle waits here for the seek. It then installs the plain writer for the cycle
    // that follows, which waits for the stop in the same way.
    splitter->SetLoopEndObserver([this, writeOnceCommanded] {
        writeOnceCommanded();
        splitter->SetLoopEndObserver(writeOnceCommanded); // the cycle the seek starts, too
    });
    ASSERT_EQ(Pause(), S_OK);
    ASSERT_EQ(SeekTo(FilterSeeking(), 10'000'000), S_OK);
    EXPECT_EQ(splitter->ResendParameterSets(), 1);
    EXPECT_FALSE(splitter->ThumbnailKeyframeSeen());
    EXPECT_EQ(splitter->ThumbnailTimeOffset(), 0);
    ASSERT_EQ(Stop(), S_OK);
    EXPECT_EQ(splitter->ResendParameterSets(), 1);
}

} // namespace
