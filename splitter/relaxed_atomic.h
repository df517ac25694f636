// RelaxedAtomic: a value that several threads read and write without a lock, where no other
// memory is published through it (flags, positions, settings polled between steps).
//
// Reads and writes are single relaxed atomic operations: each sees a whole value, and nothing
// more is ordered by them. Where the order of other data matters, a lock, an event or the
// worker hand-shake orders it.
#pragma once

#include <atomic>

template <typename T>
class RelaxedAtomic {
public:
    constexpr RelaxedAtomic() noexcept : value(T{}) {}
    constexpr RelaxedAtomic(T initial) noexcept : value(initial) {}
    RelaxedAtomic(const RelaxedAtomic&) = delete;
    // Copies the value: a relaxed load of `other`, then a relaxed store.
    RelaxedAtomic& operator=(const RelaxedAtomic& other) noexcept {
        value.store(other.Load(), std::memory_order_relaxed);
        return *this;
    }

    RelaxedAtomic& operator=(T newValue) noexcept {
        value.store(newValue, std::memory_order_relaxed);
        return *this;
    }
    operator T() const noexcept { return value.load(std::memory_order_relaxed); }
    T Load() const noexcept { return value.load(std::memory_order_relaxed); }

private:
    std::atomic<T> value;
};
