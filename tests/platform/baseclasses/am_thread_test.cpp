// The worker thread class: the command hand-shake, concurrent callers and its lifecycle.
#include "platform/baseclasses/am_event.h"
#include "platform/baseclasses/am_thread.h"
#include "platform/com/com_init.h"
#include "platform/win32/sleep.h"
#include "platform/win32/thread_handle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

// A bound for failures only: the waits that use it end as soon as their event or condition comes
// true, so a passing run does not spend this time.
constexpr DWORD kGenerousMs = 60000;
// Zero is taken by the exit command, so the ordinary commands in these tests start at 1.
constexpr DWORD kExit = 0;

// Runs `body` as its thread procedure.
class LambdaThread : public CAMThread {
public:
    explicit LambdaThread(std::function<DWORD(LambdaThread&)> procedure)
        : body(std::move(procedure)) {}
    // Closing has to happen here and not be left to the base class. By the time a base destructor
    // runs, `body` is gone and ThreadProc no longer resolves to this class, while the thread may
    // still be using both. Close waits for the thread, so the procedure must have a way to end by
    // then.
    ~LambdaThread() override { Close(); }
    using CAMThread::CheckRequest;
    using CAMThread::GetRequest;
    using CAMThread::Reply;

private:
    // Hands the object to the procedure so that a plain lambda can reach the hand-shake calls,
    // which the using-declarations above make public.
    DWORD ThreadProc() override { return body(*this); }
    std::function<DWORD(LambdaThread&)> body;
};

// Answers every command with command + 100 and ends after kExit.
DWORD Echo(LambdaThread& self) {
    for (;;) {
        const DWORD command = self.GetRequest();
        // The reply comes before the test for kExit, so the caller that ends the thread also gets
        // its answer, 100.
        self.Reply(command + 100);
        if (command == kExit) {
            return 0;
        }
    }
}

// Polls until `condition` holds, failing after a generous deadline.
bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerousMs);
    // The condition is tested before the deadline, so it is evaluated at least once, and again
    // after each sleep.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        Sleep(1);
    }
    return true;
}

TEST(AmThreadTest, CommandHandShakeAndLifecycle) {
    LambdaThread worker(Echo);
    EXPECT_FALSE(worker.ThreadExists());
    EXPECT_EQ(worker.CallWorker(5), CAMThread::kCallFailed) << "no thread yet";

    ASSERT_TRUE(worker.Create());
    EXPECT_TRUE(worker.ThreadExists());
    EXPECT_NE(worker.GetThreadHandle(), nullptr);
    EXPECT_FALSE(worker.Create()) << "one thread at a time";
    EXPECT_EQ(worker.CallWorker(5), 105u);
    EXPECT_EQ(worker.CallWorker(6), 106u);
    // The reply arrives just before the procedure returns. The object still counts as having a
    // thread until Close has collected it.
    EXPECT_EQ(worker.CallWorker(kExit), 100u);
    worker.Close();
    EXPECT_FALSE(worker.ThreadExists());
    EXPECT_EQ(worker.GetThreadHandle(), nullptr);
    EXPECT_EQ(worker.CallWorker(5), CAMThread::kCallFailed);
    worker.Close(); // nothing to close

    ASSERT_TRUE(worker.Create()) << "a closed thread can be started again";
    EXPECT_EQ(worker.CallWorker(7), 107u);
    EXPECT_EQ(worker.CallWorker(kExit), 100u);
    worker.Close();
}

TEST(AmThreadTest, CheckRequestNeitherBlocksNorConsumes) {
    CAMEvent checkedEmpty;
    // Starts as TRUE so that the check below fails if the worker never stores its result.
    std::atomic<BOOL> emptyCheck{TRUE};
    std::atomic<DWORD> seenTwice{0};
    std::atomic<DWORD> fetched{0};
    LambdaThread worker([&](LambdaThread& self) -> DWORD {
        emptyCheck = self.CheckRequest(nullptr); // returns at once with nothing posted
        checkedEmpty.Set();
        DWORD first = 0;
        DWORD second = 0;
        // The caller posts at some unknown moment after the event, so the worker polls. Giving up
        // returns without a reply, which makes the waiting CallWorker fail instead of hang.
        if (!Eventually([&] { return self.CheckRequest(&first) != FALSE; })) {
            return 1;
        }
        self.CheckRequest(&second);
        // Becomes 42 only if both looks at the pending command gave the same value; a consuming
        // first look would leave `second` at 0 and store 0.
        seenTwice = first == second ? first : 0;
        fetched = self.GetRequest(); // still pending: GetRequest returns the same command
        self.Reply(1);
        return 0;
    });
    ASSERT_TRUE(worker.Create());
    // The command may be posted only after the worker has looked at the empty slot, or that first
    // check could already see 42.
    ASSERT_TRUE(checkedEmpty.Wait(kGenerousMs));
    EXPECT_FALSE(emptyCheck.load());
    EXPECT_EQ(worker.CallWorker(42), 1u);
    worker.Close();
    EXPECT_EQ(seenTwice.load(), 42u);
    EXPECT_EQ(fetched.load(), 42u);
}

// Several threads calling at once each get the reply to their own command.
TEST(AmThreadTest, ConcurrentCallersAreServedOneAtATime) {
    constexpr int kCallers = 4;
    constexpr int kCallsEach = 200;
    std::atomic<int> inService{0};
    std::atomic<bool> overlapped{false};
    LambdaThread worker([&](LambdaThread& self) -> DWORD {
        for (;;) {
            const DWORD command = self.GetRequest();
            if (++inService != 1) {
                overlapped = true;
            }
            DWORD again = 0;
            // A fetched command stays pending until Reply, so looking again here must give the
            // same one. A different value would mean that another caller had got in before this
            // command was answered.
            if (!self.CheckRequest(&again) || again != command) {
                overlapped = true; // another caller replaced the pending command
            }
            --inService;
            self.Reply(command * 3);
            if (command == kExit) {
                return 0;
            }
        }
    });
    ASSERT_TRUE(worker.Create());
    std::atomic<int> wrongReplies{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c) {
        callers.emplace_back([&, c] {
            for (int i = 0; i < kCallsEach; ++i) {
                // Gives every call its own command: caller 0 uses 1 to 200, caller 3 uses 3001 to
                // 3200. The ranges do not overlap and none contains kExit, so a reply of three
                // times the command can belong to one call only.
                const DWORD command = static_cast<DWORD>(1 + c * 1000 + i);
                if (worker.CallWorker(command) != command * 3) {
                    ++wrongReplies;
                }
            }
        });
    }
    for (auto& t : callers) {
        t.join();
    }
    // Sent after all callers are joined, so no call is left without a worker. The reply is 0 * 3.
    EXPECT_EQ(worker.CallWorker(kExit), 0u);
    worker.Close();
    EXPECT_EQ(wrongReplies.load(), 0);
    EXPECT_FALSE(overlapped.load());
}

// A second caller waits until the first one has its reply.
TEST(AmThreadTest, SecondCallerWaitsForTheFirstReply) {
    CAMEvent firstReceived(TRUE);
    CAMEvent releaseFirst(TRUE);
    std::atomic<DWORD> pendingWhileHeld{0};
    LambdaThread worker([&](LambdaThread& self) -> DWORD {
        const DWORD first = self.GetRequest();
        firstReceived.Set();
        // Holds the first command fetched but unanswered, the state in which a second caller has
        // to wait.
        releaseFirst.Wait();
        DWORD pending = 0;
        self.CheckRequest(&pending);
        pendingWhileHeld = pending;
        self.Reply(first);
        const DWORD second = self.GetRequest();
        self.Reply(second);
        return 0;
    });
    ASSERT_TRUE(worker.Create());
    std::atomic<DWORD> firstReply{0};
    std::atomic<DWORD> secondReply{0};
    std::thread firstCaller([&] { firstReply = worker.CallWorker(1); });
    // The second caller starts only once the first command is in the worker's hands, which fixes
    // the order of the two.
    ASSERT_TRUE(firstReceived.Wait(kGenerousMs));
    std::thread secondCaller([&] { secondReply = worker.CallWorker(2); });
    Sleep(20); // gives a faulty CallWorker the chance to post over the first command
    releaseFirst.Set();
    firstCaller.join();
    secondCaller.join();
    worker.Close();
    // With the second caller already started, the pending command was still the first one. Command
    // 2 may appear only after Reply(1).
    EXPECT_EQ(pendingWhileHeld.load(), 1u);
    EXPECT_EQ(firstReply.load(), 1u);
    EXPECT_EQ(secondReply.load(), 2u);
}

TEST(AmThreadTest, ThreadThatEndsWithoutReplyingFailsTheCall) {
    LambdaThread worker([](LambdaThread& self) -> DWORD {
        self.GetRequest();
        return 0; // no Reply
    });
    ASSERT_TRUE(worker.Create());
    // The caller's wait has to end on the thread's end as well as on a reply, or this call would
    // block for good.
    EXPECT_EQ(worker.CallWorker(1), CAMThread::kCallFailed);
    EXPECT_EQ(worker.CallWorker(2), CAMThread::kCallFailed) << "the thread has ended";
    EXPECT_TRUE(worker.ThreadExists()) << "until Close";
    worker.Close();
}

TEST(AmThreadTest, ReplyWithoutAPendingCommandIsIgnored) {
    CAMEvent strayReplied(TRUE);
    LambdaThread worker([&](LambdaThread& self) -> DWORD {
        self.Reply(99); // nobody asked
        strayReplied.Set();
        return Echo(self);
    });
    ASSERT_TRUE(worker.Create());
    // Makes sure that the stray reply came first. Had it been kept, the next call would return 99
    // at once instead of 103.
    ASSERT_TRUE(strayReplied.Wait(kGenerousMs));
    EXPECT_EQ(worker.CallWorker(3), 103u);
    EXPECT_EQ(worker.CallWorker(kExit), 100u);
}

TEST(AmThreadTest, CallsFromTheWorkerItselfFailInsteadOfDeadlocking) {
    std::atomic<DWORD> selfCall{0};
    std::atomic<BOOL> selfCreate{TRUE};
    LambdaThread worker([&](LambdaThread& self) -> DWORD {
        // The worker would be waiting for a reply that only it could give, so the call has to be
        // refused before it posts anything.
        selfCall = self.CallWorker(1);
        selfCreate = self.Create();
        self.Close(); // returns: a thread cannot wait for its own end
        // Carrying on with the normal loop shows that the refused calls left no command pending
        // and the hand-shake intact.
        return Echo(self);
    });
    ASSERT_TRUE(worker.Create());
    EXPECT_EQ(worker.CallWorker(kExit), 100u);
    worker.Close();
    EXPECT_EQ(selfCall.load(), CAMThread::kCallFailed);
    EXPECT_FALSE(selfCreate.load());
}

TEST(AmThreadTest, ThreadProcRunsWithCOMInitialisedMultithreaded) {
    std::atomic<HRESULT> sameModel{E_FAIL};
    std::atomic<HRESULT> otherModel{E_FAIL};
    LambdaThread worker([&](LambdaThread&) -> DWORD {
        // S_FALSE means that COM was already initialised on this thread with the same model; S_OK
        // would mean that the thread class had not done it. Both are successes and need a matching
        // CoUninitialize.
        sameModel = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(sameModel)) {
            CoUninitialize();
        }
        // Asking for the other model fails with RPC_E_CHANGED_MODE on a multithreaded thread. A
        // failed call adds no reference, so nothing is undone after it.
        otherModel = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        return 0;
    });
    ASSERT_TRUE(worker.Create());
    // Close waits for the procedure to end, so both results are final when they are read.
    worker.Close();
    EXPECT_EQ(sameModel.load(), S_FALSE);
    EXPECT_EQ(otherModel.load(), RPC_E_CHANGED_MODE);
}

TEST(AmThreadTest, ThreadHandleCarriesThePriority) {
    LambdaThread worker([](LambdaThread& self) -> DWORD {
        for (;;) {
            const DWORD command = self.GetRequest();
            // Offset, so that the answer differs from the command whatever it is.
            self.Reply(static_cast<DWORD>(GetThreadPriority(GetCurrentThread()) + 1000));
            if (command == kExit) {
                return 0;
            }
        }
    });
    ASSERT_TRUE(worker.Create());
    EXPECT_EQ(worker.CallWorker(1), static_cast<DWORD>(THREAD_PRIORITY_NORMAL + 1000));
    // The change is made through the handle and observed from both sides: the worker asks about
    // its own current thread, the test asks through the handle. Below normal is -1, so the
    // worker's answer goes from 1000 to 999.
    ASSERT_TRUE(SetThreadPriority(worker.GetThreadHandle(), THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(worker.CallWorker(1), static_cast<DWORD>(THREAD_PRIORITY_BELOW_NORMAL + 1000));
    EXPECT_EQ(GetThreadPriority(worker.GetThreadHandle()), THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_EQ(worker.CallWorker(kExit), static_cast<DWORD>(THREAD_PRIORITY_BELOW_NORMAL + 1000));
}

// An object whose thread has returned but was never closed is reaped by the destructor.
TEST(AmThreadTest, DestructorReapsAnEndedThread) {
    // Declared outside the block because the thread signals it and the worker object must be gone
    // first.
    CAMEvent done(TRUE);
    {
        LambdaThread worker([&](LambdaThread&) -> DWORD {
            done.Set();
            return 0;
        });
        ASSERT_TRUE(worker.Create());
        // The procedure has signalled but its thread may still be on the way out, so the
        // destructor has to cope with a thread at either stage.
        ASSERT_TRUE(done.Wait(kGenerousMs));
    }
    // Getting here is the result: the destructor neither hung nor brought the process down.
    SUCCEED();
}

// The last reference dropped on the worker thread: the object goes while its thread still
// runs; the thread's remaining steps must not touch it.
TEST(AmThreadTest, ObjectDestroyedOnItsOwnThread) {
    CAMEvent release(TRUE);
    CAMEvent destroyed(TRUE);
    class SelfDeleting : public CAMThread {
    public:
        SelfDeleting(CAMEvent& go, CAMEvent& signal) : goSignal(go), destroyedSignal(signal) {}
        // Does not call Close, unlike LambdaThread: this destructor runs on the worker thread
        // itself, so the base class has to let go of a thread that is still running.
        ~SelfDeleting() override { destroyedSignal.Set(); }

    private:
        DWORD ThreadProc() override {
            goSignal.Wait();
            // No member may be used after this, so the procedure returns a constant.
            delete this;
            return 0;
        }
        // References to events owned by the test, so the test can wait for the signal without
        // touching an object that is going away.
        CAMEvent& goSignal;
        CAMEvent& destroyedSignal;
    };
    auto* worker = new SelfDeleting(release, destroyed);
    ASSERT_TRUE(worker->Create());
    release.Set(); // from here on the object belongs to its thread
    EXPECT_TRUE(destroyed.Wait(kGenerousMs));
}

} // namespace
