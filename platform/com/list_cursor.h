// The position of an enumerator over a fixed list, safe to move from several threads.
#pragma once

#include "platform/win32/mutex.h"

#include <algorithm>
#include <cstddef>

class ListCursor {
public:
    explicit ListCursor(std::size_t size, std::size_t position = 0)
        : size(size), position(std::min(position, size)) {}

    // Takes up to `count` entries: `first` is the index of the first, the result how many.
    std::size_t Take(std::size_t count, std::size_t& first) {
        const MutexLock hold(lock);
        first = position;
        const std::size_t taken = std::min(count, size - position);
        position += taken;
        return taken;
    }
    void Reset() {
        const MutexLock hold(lock);
        position = 0;
    }
    std::size_t Position() {
        const MutexLock hold(lock);
        return position;
    }

private:
    const std::size_t size;
    Mutex lock;
    std::size_t position GUARDED_BY(lock);
};
