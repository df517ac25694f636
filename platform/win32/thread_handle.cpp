#include "platform/win32/thread_handle.h"

#include "platform/win32/cond_var.h"
#include "platform/win32/mutex.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <exception>
#include <memory>
#include <thread>
#include <unordered_set>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// The pseudo-handle value Win32 uses for the current thread.
const HANDLE kCurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));

// One per thread that was created here or asked for its own handle or identifier. Shared
// by its handle, by the thread itself (through `current`) and by calls in progress.
struct ThreadRecord {
    explicit ThreadRecord(DWORD threadId) : id(threadId) {}

    std::atomic<int> refs{1};
    const DWORD id;

    Mutex mutex;
    CondVar ended;                      // signalled when `finished` or `reaped` become true
    pid_t tid GUARDED_BY(mutex) = 0;    // kernel thread id while the routine runs, else 0
    int baseNice GUARDED_BY(mutex) = 0; // nice value when the thread started
    int priority GUARDED_BY(mutex) = THREAD_PRIORITY_NORMAL;
    bool finished GUARDED_BY(mutex) = false;
    DWORD exitCode GUARDED_BY(mutex) = STILL_ACTIVE;
    bool reapClaimed GUARDED_BY(mutex) =
        false; // a waiter joins or the closing handle detaches, once
    bool reaped GUARDED_BY(mutex) = false;
    std::thread thread GUARDED_BY(mutex); // empty for threads that were not created here
};

void AddRef(ThreadRecord* record) {
    record->refs.fetch_add(1, std::memory_order_relaxed);
}

void Release(ThreadRecord* record) {
    if (record->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete record;
    }
}

// Owns one reference.
class RecordRef {
public:
    RecordRef() = default;
    static RecordRef Adopt(ThreadRecord* record) {
        RecordRef ref;
        ref.record = record;
        return ref;
    }
    RecordRef(RecordRef&& other) noexcept : record(std::exchange(other.record, nullptr)) {}
    RecordRef& operator=(RecordRef&& other) noexcept {
        std::swap(record, other.record);
        return *this;
    }
    RecordRef(const RecordRef&) = delete;
    RecordRef& operator=(const RecordRef&) = delete;
    ~RecordRef() {
        if (record) {
            Release(record);
        }
    }
    ThreadRecord* Get() const { return record; }
    ThreadRecord* operator->() const { return record; }
    explicit operator bool() const { return record != nullptr; }

private:
    ThreadRecord* record = nullptr;
};

std::atomic<DWORD> nextThreadId{1};

DWORD NewThreadId() {
    DWORD id = 0;
    while (id == 0) { // 0 never names a thread
        id = nextThreadId.fetch_add(1, std::memory_order_relaxed);
    }
    return id;
}

int CurrentNice(pid_t tid) {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    return errno == 0 ? nice : 0;
}

// The record of the calling thread; threads not created here get one on first use.
thread_local RecordRef current;

ThreadRecord* CurrentRecord() {
    if (!current) {
        current = RecordRef::Adopt(new ThreadRecord(NewThreadId()));
        ThreadRecord& record = *current.Get();
        const MutexLock lock(record.mutex);
        record.tid = gettid();
        record.baseNice = CurrentNice(record.tid);
    }
    return current.Get();
}

// The records that live handles point to; a handle is valid while its record is here.
struct HandleTable {
    Mutex mutex;
    std::unordered_set<ThreadRecord*> records GUARDED_BY(mutex);
};

// Never destroyed: a detached thread may close its handle while the process exits.
HandleTable& Handles() {
    static HandleTable* const table = new HandleTable;
    return *table;
}

// A reference to the record a handle names; empty when the handle is not valid.
RecordRef Resolve(HANDLE handle) {
    if (handle == kCurrentThreadPseudoHandle) {
        ThreadRecord* record = CurrentRecord();
        AddRef(record);
        return RecordRef::Adopt(record);
    }
    auto* record = static_cast<ThreadRecord*>(handle);
    HandleTable& table = Handles();
    const MutexLock lock(table.mutex);
    if (table.records.count(record) == 0) {
        return {};
    }
    AddRef(record);
    return RecordRef::Adopt(record);
}

bool IsKnownPriority(int priority) {
    switch (priority) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL:
        return true;
    default:
        return false;
    }
}

// Nice offsets: a few steps around normal, the extremes for idle and time-critical.
int NiceOffset(int priority) {
    switch (priority) {
    case THREAD_PRIORITY_IDLE:
        return 19;
    case THREAD_PRIORITY_LOWEST:
        return 4;
    case THREAD_PRIORITY_BELOW_NORMAL:
        return 2;
    case THREAD_PRIORITY_ABOVE_NORMAL:
        return -2;
    case THREAD_PRIORITY_HIGHEST:
        return -4;
    case THREAD_PRIORITY_TIME_CRITICAL:
        return -20;
    default:
        return 0;
    }
}

// Under the record's mutex, so that `tid` cannot be reused by another thread meanwhile (the
// thread clears it under the same mutex before it ends).
void ApplyPriority(ThreadRecord& record) REQUIRES(record.mutex) {
    if (record.tid == 0) {
        return;
    }
    const int nice = std::clamp(record.baseNice + NiceOffset(record.priority), -20, 19);
    // Refusals (EPERM, EACCES) are expected without privileges; the record still holds it.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(record.tid), nice);
}

void RunThread(ThreadRecord* record, LPTHREAD_START_ROUTINE routine, LPVOID parameter) {
    current = RecordRef::Adopt(record); // the thread's own reference
    {
        const MutexLock lock(record->mutex);
        record->tid = gettid();
        record->baseNice = CurrentNice(record->tid);
        if (record->priority != THREAD_PRIORITY_NORMAL) {
            ApplyPriority(*record); // set through the handle before the thread started
        }
    }
    const DWORD exitCode = routine(parameter);
    {
        const MutexLock lock(record->mutex);
        record->tid = 0;
        record->exitCode = exitCode;
        record->finished = true;
    }
    record->ended.NotifyAll();
}

} // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId) {
    if (!routine || stackSize != 0 || creationFlags != 0) {
        return nullptr;
    }
    std::unique_ptr<ThreadRecord> owned(new (std::nothrow) ThreadRecord(NewThreadId()));
    if (!owned) {
        return nullptr;
    }
    ThreadRecord* const record = owned.get();
    HandleTable& table = Handles();
    try {
        const MutexLock lock(table.mutex);
        table.records.insert(record);
    } catch (const std::exception&) {
        return nullptr;
    }
    owned.release(); // now the handle's reference
    AddRef(record);  // the thread's reference
    try {
        // RunThread waits for this lock, so it starts with the record complete.
        const MutexLock lock(record->mutex);
        record->thread = std::thread(RunThread, record, routine, parameter);
    } catch (const std::exception&) {
        Release(record);
        CloseHandle(record);
        return nullptr;
    }
    if (threadId) {
        *threadId = record->id;
    }
    return record;
}

DWORD WaitForSingleObject(HANDLE thread, DWORD timeoutMs) {
    if (thread == kCurrentThreadPseudoHandle) {
        return WAIT_FAILED;
    }
    const RecordRef record = Resolve(thread);
    if (!record || record.Get() == current.Get()) {
        return WAIT_FAILED;
    }
    ThreadRecord& waited = *record.Get();
    const CondVar::Deadline deadline =
        timeoutMs == INFINITE
            ? CondVar::kNoDeadline
            : std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    MutexLock lock(waited.mutex);
    while (!waited.finished && waited.ended.WaitUntil(waited.mutex, deadline)) {
    }
    if (!waited.finished) {
        return WAIT_TIMEOUT;
    }
    // The routine has returned; joining waits only for the thread's own exit.
    if (!waited.reapClaimed) {
        waited.reapClaimed = true;
        std::thread joined = std::move(waited.thread);
        lock.unlock();
        joined.join();
        lock.lock();
        waited.reaped = true;
        waited.ended.NotifyAll();
    } else {
        while (!waited.reaped) {
            waited.ended.Wait(waited.mutex);
        }
    }
    return WAIT_OBJECT_0;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
    const RecordRef record = Resolve(thread);
    if (!record || !exitCode) {
        return FALSE;
    }
    const MutexLock lock(record->mutex);
    *exitCode = record->exitCode;
    return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
    if (handle == kCurrentThreadPseudoHandle) {
        return TRUE;
    }
    auto* record = static_cast<ThreadRecord*>(handle);
    {
        HandleTable& table = Handles();
        const MutexLock lock(table.mutex);
        if (table.records.erase(record) == 0) {
            return FALSE;
        }
    }
    {
        const MutexLock lock(record->mutex);
        if (!record->reapClaimed) {
            record->reapClaimed = true;
            record->reaped = true;
            if (record->thread.joinable()) {
                record->thread.detach();
            }
        }
    }
    record->ended.NotifyAll();
    Release(record);
    return TRUE;
}

HANDLE GetCurrentThread() {
    return kCurrentThreadPseudoHandle;
}

DWORD GetCurrentThreadId() {
    return CurrentRecord()->id;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
    if (!IsKnownPriority(priority)) {
        return FALSE;
    }
    const RecordRef record = Resolve(thread);
    if (!record) {
        return FALSE;
    }
    ThreadRecord& target = *record.Get();
    const MutexLock lock(target.mutex);
    target.priority = priority;
    ApplyPriority(target);
    return TRUE;
}

int GetThreadPriority(HANDLE thread) {
    const RecordRef record = Resolve(thread);
    if (!record) {
        return THREAD_PRIORITY_ERROR_RETURN;
    }
    const MutexLock lock(record->mutex);
    return record->priority;
}
