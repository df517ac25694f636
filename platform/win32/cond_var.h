// CondVar: a condition variable that waits with a Mutex held, so that the thread-safety
// analysis knows the waiter holds it before and after. A wait may end without a notify:
// callers wait in a loop on their condition, e.g.
//     while (!done && changed.WaitUntil(mutex, deadline)) {}
#pragma once

#include "platform/win32/mutex.h"

#include <chrono>
#include <condition_variable>

class CondVar {
public:
    using Deadline = std::chrono::steady_clock::time_point;
    // A deadline that never passes: the wait ends only on a notify.
    static constexpr Deadline kNoDeadline = Deadline::max();

    CondVar() = default;
    CondVar(const CondVar&) = delete;
    CondVar& operator=(const CondVar&) = delete;

    // Lets `mutex` go while waiting for a notify; holds it again on return.
    void Wait(Mutex& mutex) REQUIRES(mutex) {
        std::unique_lock<std::mutex> adopted(mutex.native, std::adopt_lock);
        changed.wait(adopted);
        adopted.release(); // still held: the caller's
    }
    // As Wait, but false once `deadline` has passed.
    bool WaitUntil(Mutex& mutex, Deadline deadline) REQUIRES(mutex) {
        if (deadline == kNoDeadline) {
            Wait(mutex); // no clock arithmetic near the end of its range
            return true;
        }
        std::unique_lock<std::mutex> adopted(mutex.native, std::adopt_lock);
        const std::cv_status status = changed.wait_until(adopted, deadline);
        adopted.release();
        return status == std::cv_status::no_timeout;
    }

    void NotifyOne() noexcept { changed.notify_one(); }
    void NotifyAll() noexcept { changed.notify_all(); }

private:
    std::condition_variable changed;
};
