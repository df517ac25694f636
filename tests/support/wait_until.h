// Waiting on conditions that other threads make true, with a deadline generous enough for a
// loaded machine. The deadline only keeps a broken build from hanging the suite.
#pragma once

#include <chrono>
#include <thread>

inline constexpr std::chrono::seconds kGenerousWait{60};

template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit = kGenerousWait) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
