// CondVar: a wait ends on a notify, or once its deadline has passed; the deadline that never
// passes still ends on a notify.
#include "platform/win32/cond_var.h"
#include "platform/win32/mutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

struct Flag {
    Mutex mutex;
    CondVar changed;
    bool set GUARDED_BY(mutex) = false;

    void Set() {
        {
            const MutexLock lock(mutex);
            set = true;
        }
        changed.NotifyAll();
    }
    // Whether the flag was set by `deadline`.
    bool WaitUntil(CondVar::Deadline deadline) {
        const MutexLock lock(mutex);
        while (!set && changed.WaitUntil(mutex, deadline)) {
        }
        return set;
    }
};

} // namespace

TEST(CondVarTest, APassedDeadlineEndsTheWait) {
    Flag flag;
    EXPECT_FALSE(flag.WaitUntil(std::chrono::steady_clock::now()));
    EXPECT_FALSE(flag.WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(20)));
}

TEST(CondVarTest, ANotifyEndsTheWaitBeforeItsDeadline) {
    for (const bool withDeadline : {true, false}) {
        SCOPED_TRACE(withDeadline ? "a deadline a minute away" : "no deadline");
        Flag flag;
        const CondVar::Deadline deadline =
            withDeadline ? std::chrono::steady_clock::now() + std::chrono::minutes(1)
                         : CondVar::kNoDeadline;
        std::thread setter([&] { flag.Set(); });
        EXPECT_TRUE(flag.WaitUntil(deadline));
        setter.join();
    }
}
