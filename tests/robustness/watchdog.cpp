// The watchdog that ends the test program when armed work does not finish in time.
#include "tests/robustness/watchdog.h"

#include <cstdio>
#include <cstdlib>

namespace robustness {

// A background thread sleeps on one condition variable and aborts the process once an armed
// deadline has passed. Arm, Disarm and the destructor change the shared state under the mutex and
// then notify, so that Watch wakes and reads it afresh on its next turn.
Watchdog::Watchdog() : watcher([this] { Watch(); }) {}

Watchdog::~Watchdog() {
    {
        std::lock_guard lock(mutex);
        ending = true;
    }
    changed.notify_all();
    watcher.join();
}

void Watchdog::Arm(std::chrono::milliseconds limit, std::string work) {
    {
        std::lock_guard lock(mutex);
        armed = true;
        deadline = std::chrono::steady_clock::now() + limit;
        armedWork = std::move(work);
    }
    changed.notify_all();
}

void Watchdog::Disarm() {
    {
        std::lock_guard lock(mutex);
        armed = false;
    }
    changed.notify_all();
}

void Watchdog::Watch() {
    std::unique_lock lock(mutex);
    while (!ending) {
        if (!armed) {
            changed.wait(lock);
            continue;
        }
        // A timed-out wait must still retake the mutex, and a Disarm or a later Arm may get in
        // first, so the flag and the current deadline are checked again before aborting.
        if (changed.wait_until(lock, deadline) == std::cv_status::timeout && armed &&
            std::chrono::steady_clock::now() >= deadline) {
            std::fprintf(stderr, "watchdog: %s did not finish in time\n", armedWork.c_str());
            std::fflush(stderr);
            std::abort();
        }
    }
}

} // namespace robustness
