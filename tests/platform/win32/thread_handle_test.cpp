// Thread handles: priorities, waits and exit codes, detaching, and sleeping.
#include "platform/baseclasses/am_event.h"
#include "platform/win32/sleep.h"
#include "platform/win32/thread_handle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// An upper limit for waits that should end soon, so a thread that hangs fails the test and does
// not block the run.
constexpr DWORD kGenerousMs = 60000;

// TIME_CRITICAL has to stay last: the priority test relies on it as the value in force after the
// loop.
const int kAllPriorities[] = {
    THREAD_PRIORITY_IDLE,          THREAD_PRIORITY_LOWEST,       THREAD_PRIORITY_BELOW_NORMAL,
    THREAD_PRIORITY_NORMAL,        THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
    THREAD_PRIORITY_TIME_CRITICAL,
};

// A thread created through CreateThread that waits for `release` and returns `exitCode`.
struct Parked {
    // Both events are manual-reset, so a Set before the matching Wait is not lost.
    CAMEvent started{TRUE};
    CAMEvent release{TRUE};
    // Starts at the error value so that a thread which never wrote it cannot pass for one with a
    // real priority.
    std::atomic<int> ownView{THREAD_PRIORITY_ERROR_RETURN};
    // Set it before CreateThread, as the thread reads it without a lock.
    DWORD exitCode = 0;

    // `self` lies on the test's stack, so the test has to wait for the thread before it returns.
    static DWORD WINAPI Run(LPVOID self) {
        auto* parked = static_cast<Parked*>(self);
        parked->started.Set();
        parked->release.Wait();
        // Read after the release, so it shows a priority set from outside while the thread was
        // parked.
        parked->ownView = GetThreadPriority(GetCurrentThread());
        return parked->exitCode;
    }
};

TEST(ThreadHandlePriorityTest, RecordsEveryNamedValueForTheCurrentThread) {
    // Runs in a thread of its own because the changes would otherwise stay with the test runner's
    // thread.
    std::thread([] {
        EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
        for (int priority : kAllPriorities) {
            SCOPED_TRACE(::testing::Message() << priority);
            EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), priority));
            EXPECT_EQ(GetThreadPriority(GetCurrentThread()), priority);
        }
        // None of these has a name, though most lie next to a named value. A refused call must
        // leave the last accepted priority in place.
        for (int unnamed : {3, -3, 14, 16, -16}) {
            SCOPED_TRACE(::testing::Message() << unnamed);
            EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), unnamed)) << unnamed;
            EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_TIME_CRITICAL);
        }
    }).join();
}

TEST(ThreadHandlePriorityTest, SetThroughTheHandleIsSeenByTheThreadAndBack) {
    Parked parked;
    const HANDLE thread = CreateThread(nullptr, 0, &Parked::Run, &parked, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_ABOVE_NORMAL));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_ABOVE_NORMAL);
    parked.release.Set();
    // Must succeed before `ownView` is read and `parked` goes out of scope.
    ASSERT_EQ(WaitForSingleObject(thread, kGenerousMs), WAIT_OBJECT_0);
    EXPECT_EQ(parked.ownView.load(), THREAD_PRIORITY_ABOVE_NORMAL);
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(ThreadHandlePriorityTest, BadHandlesAreRefused) {
    EXPECT_FALSE(SetThreadPriority(nullptr, THREAD_PRIORITY_NORMAL));
    EXPECT_EQ(GetThreadPriority(nullptr), THREAD_PRIORITY_ERROR_RETURN);
    // A valid address that CreateThread never returned, so checking for null alone is not enough
    // to refuse it.
    int notAHandle = 0;
    EXPECT_FALSE(SetThreadPriority(&notAHandle, THREAD_PRIORITY_NORMAL));
    EXPECT_EQ(GetThreadPriority(&notAHandle), THREAD_PRIORITY_ERROR_RETURN);
}

// Lowering is always allowed, so it must show in the thread's nice value.
TEST(ThreadHandlePriorityTest, LoweringIsAppliedToTheThread) {
    std::thread([] {
        // getpriority may return -1 as a real nice value, so only errno can tell an error, and it
        // has to be cleared first.
        errno = 0;
        // On Linux this call accepts a thread id and reads the nice value of that thread alone.
        const int before = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        ASSERT_EQ(errno, 0);
        ASSERT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
        ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE));
        const int after = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        // A higher nice value means a lower priority. At 19, the maximum, there is no room to
        // move, so an unchanged value is accepted.
        EXPECT_TRUE(after > before || before == 19) << before << " -> " << after;
    }).join();
}

TEST(ThreadHandleTest, WaitTimesOutWhileRunningAndReportsTheExitCode) {
    Parked parked;
    parked.exitCode = 1234;
    DWORD id = 0;
    const HANDLE thread = CreateThread(nullptr, 0, &Parked::Run, &parked, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    // The thread is now known to be running and cannot end before `release`, which makes the
    // timeout below certain.
    ASSERT_TRUE(parked.started.Wait(kGenerousMs));
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);

    parked.release.Set();
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "stays signalled";
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    // 1234 differs from STILL_ACTIVE, so the final code cannot be confused with that of a running
    // thread.
    EXPECT_EQ(code, 1234u);
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_FALSE(CloseHandle(thread)) << "already closed";
}

TEST(ThreadHandleTest, ThreadCannotWaitForItself) {
    // The thread needs its own handle, which exists only once CreateThread has returned. It
    // therefore waits for `handleKnown`, set after the handle is stored.
    struct Self {
        CAMEvent handleKnown{TRUE};
        std::atomic<HANDLE> handle{nullptr};
        // Both results start at 0, the value of WAIT_OBJECT_0, so a wait that was never made does
        // not look like the expected failure.
        std::atomic<DWORD> ownWait{0};
        std::atomic<DWORD> pseudoWait{0};
        static DWORD WINAPI Run(LPVOID p) {
            auto* self = static_cast<Self*>(p);
            self->handleKnown.Wait();
            // Waiting for oneself could never end, so the call has to fail at once even with
            // INFINITE. If it blocked, the test's own limited wait would report it.
            self->ownWait = WaitForSingleObject(self->handle, INFINITE);
            self->pseudoWait = WaitForSingleObject(GetCurrentThread(), INFINITE);
            return 0;
        }
    } self;
    const HANDLE thread = CreateThread(nullptr, 0, &Self::Run, &self, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    self.handle = thread;
    self.handleKnown.Set();
    ASSERT_EQ(WaitForSingleObject(thread, kGenerousMs), WAIT_OBJECT_0);
    EXPECT_EQ(self.ownWait.load(), WAIT_FAILED);
    EXPECT_EQ(self.pseudoWait.load(), WAIT_FAILED);
    EXPECT_TRUE(CloseHandle(thread));
}

// Closing the handle of a running thread lets it finish on its own.
TEST(ThreadHandleTest, ClosingARunningThreadDetachesIt) {
    struct Shared {
        CAMEvent release{TRUE};
        CAMEvent finished{TRUE};
    };
    // The thread keeps its own reference: it may still be inside Set when the test ends.
    auto shared = std::make_shared<Shared>();
    // CreateThread passes one raw pointer, so a heap copy of the shared_ptr carries the thread's
    // reference across.
    auto threadCopy = std::make_unique<std::shared_ptr<Shared>>(shared);
    const HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            // Takes over the heap copy, so the reference is dropped on return, after Set has
            // finished.
            const std::unique_ptr<std::shared_ptr<Shared>> mine(
                static_cast<std::shared_ptr<Shared>*>(p));
            (*mine)->release.Wait();
            (*mine)->finished.Set();
            return 0;
        },
        threadCopy.get(), 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Given up only after the assertion: had the creation failed, the unique_ptr would still free
    // the copy.
    threadCopy.release();
    EXPECT_TRUE(CloseHandle(thread));
    // Released after the close, so the thread was certainly still running when its handle went
    // away. With no handle left to wait on, `finished` is the only sign that it ran to its end.
    shared->release.Set();
    EXPECT_TRUE(shared->finished.Wait(kGenerousMs));
}

TEST(ThreadHandleTest, UnsupportedCreationIsRefused) {
    // A valid routine, so the second refusal can only come from the creation flag.
    const LPTHREAD_START_ROUTINE routine = [](LPVOID) -> DWORD { return 0; };
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(CreateThread(nullptr, 0, routine, nullptr, 4 /* CREATE_SUSPENDED */, nullptr),
              nullptr);
    EXPECT_TRUE(CloseHandle(GetCurrentThread())) << "the pseudo-handle closes as a no-op";
}

TEST(ThreadHandleSleepTest, SleepsAtLeastTheGivenTime) {
    // steady_clock is not moved by changes to the system time, which could make the sleep look
    // shorter.
    const auto start = std::chrono::steady_clock::now();
    Sleep(5);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5));
    Sleep(0); // yields
}

} // namespace
