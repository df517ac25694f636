// Watchdog: ends the test program when a piece of work it was armed for does not finish in
// time, naming the work. A hang cannot be failed gracefully (the hung thread holds what the
// test would clean up), so the watchdog prints one line to stderr and aborts, which fails
// the test and points at the case to replay.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace robustness {

class Watchdog {
public:
    Watchdog();
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // From now on, `work` must be disarmed within `limit`.
    void Arm(std::chrono::milliseconds limit, std::string work);
    void Disarm();

private:
    void Watch();

    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false;
    bool ending = false;
    std::chrono::steady_clock::time_point deadline;
    std::string armedWork;
    std::thread watcher; // last: starts once the state above exists
};

// Arms a watchdog for the life of a scope.
class WatchdogScope {
public:
    WatchdogScope(Watchdog& watchdog, std::chrono::milliseconds limit, std::string work)
        : watchdog(watchdog) {
        watchdog.Arm(limit, std::move(work));
    }
    ~WatchdogScope() { watchdog.Disarm(); }
    WatchdogScope(const WatchdogScope&) = delete;
    WatchdogScope& operator=(const WatchdogScope&) = delete;

private:
    Watchdog& watchdog;
};

} // namespace robustness
