// CIndexTable: the keyframe index, ascending times with the file positions of their tags.
// The capacity is fixed at creation; a full table refuses new entries.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

template <typename TTime, typename TPosition>
class CIndexTable {
public:
    // Null when the arrays cannot be allocated.
    static std::unique_ptr<CIndexTable> Create(std::int32_t capacity) {
        if (capacity < 0) {
            return nullptr;
        }
        std::unique_ptr<CIndexTable> table(new (std::nothrow) CIndexTable);
        if (!table) {
            return nullptr;
        }
        const auto size = static_cast<std::size_t>(capacity);
        table->times.reset(new (std::nothrow) TTime[size]);
        table->positions.reset(new (std::nothrow) TPosition[size]);
        if (!table->times || !table->positions) {
            return nullptr;
        }
        table->entryCapacity = capacity;
        return table;
    }

    void Empty() { entryCount = 0; }

    // Adds an entry keeping the times ascending; an existing time gets the new position.
    // False when the table is full (a time already present is then not updated either).
    bool Insert(TTime time, TPosition position) {
        if (entryCount >= entryCapacity) {
            return false;
        }
        const std::int32_t i = Lookup(time);
        if (i >= 0 && times[i] == time) {
            positions[i] = position;
            return true;
        }
        const std::int32_t at = i + 1;
        std::move_backward(times.get() + at, times.get() + entryCount,
                           times.get() + entryCount + 1);
        std::move_backward(positions.get() + at, positions.get() + entryCount,
                           positions.get() + entryCount + 1);
        times[at] = time;
        positions[at] = position;
        ++entryCount;
        return true;
    }

    // The same table as Insert would build from these entries in this order, in n log n time
    // whatever their order (Insert one by one costs n squared on a table written backwards).
    void InsertAll(std::vector<std::pair<TTime, TPosition>> entries) {
        if (entries.size() > static_cast<std::size_t>(entryCapacity - entryCount)) {
            // Which entries a full table refuses depends on their order: insert as given.
            for (const auto& [time, position] : entries) {
                Insert(time, position);
            }
            return;
        }
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const bool lastOfItsTime =
                i + 1 == entries.size() || entries[i + 1].first != entries[i].first;
            if (lastOfItsTime) {
                Insert(entries[i].first, entries[i].second);
            }
        }
    }

    // The index of the entry with the largest time not above `time`, or -1.
    std::int32_t Lookup(TTime time) const {
        const std::int32_t n = entryCount;
        if (n <= 0 || time < times[0]) {
            return -1;
        }
        if (n == 1) {
            return 0;
        }
        if (time >= times[n - 1]) {
            return n - 1;
        }
        // Interpolation first probe; the differences are taken unsigned, where they are exact
        // for any two 64-bit times in order.
        const auto span =
            static_cast<std::uint64_t>(times[n - 1]) - static_cast<std::uint64_t>(times[0]);
        const auto offset = static_cast<std::uint64_t>(time) - static_cast<std::uint64_t>(times[0]);
        auto probe = static_cast<std::int32_t>(static_cast<long double>(offset) * n /
                                               static_cast<long double>(span));
        std::int32_t lo = 0;
        std::int32_t hi = n - 1;
        // Invariant: every index below lo has a time below `time`, every index above hi one
        // above it; each step narrows the bounds.
        while (lo <= hi) {
            probe = std::clamp(probe, lo, hi);
            if (times[probe] == time) {
                return probe;
            }
            if (times[probe] > time) {
                hi = probe - 1;
            } else {
                lo = probe + 1;
            }
            probe = lo + (hi - lo) / 2;
        }
        return hi;
    }

    std::unique_ptr<TTime[]> times;
    std::unique_ptr<TPosition[]> positions;
    std::int32_t entryCount = 0;
    std::int32_t entryCapacity = 0;

private:
    CIndexTable() = default;
};
