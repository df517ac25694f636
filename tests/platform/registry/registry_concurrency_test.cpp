// The registry file under concurrent writers: processes and threads lose nothing.
#include "platform/registry/registry.h"

#include "registry_helpers.h"
#include "temporary_registry.h"
#include "tests/support/child_exit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program. It is handed to the writer processes so that they
// run with the same environment, from which the registry file's location can come.
extern char** environ;

namespace {

// Also passed to each writer process as an argument, so the expected counts and the work done
// cannot drift apart.
constexpr int kKeysPerWriter = 200;

// Copies each char to one unit, which is right for ASCII only; the callers pass fixed prefixes and
// digits.
std::u16string Widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Starts one writer and returns without waiting for it. The result is its process id, or -1 when
// it could not be started; posix_spawn returns its error directly.
pid_t StartWriter(const std::string& prefix) {
    // Local strings give the writable char pointers that the argument array requires. The array
    // has to end with a null pointer.
    std::string program = VT_REGISTRY_WRITER;
    std::string count = std::to_string(kKeysPerWriter);
    std::string name = prefix;
    char* arguments[] = {program.data(), name.data(), count.data(), nullptr};
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, arguments, environ);
    return error == 0 ? pid : -1;
}

using RegistryConcurrencyTest = RegistryTest;

// Two processes each add 200 keys and delete 200 others at the same time: every change of
// both must be in the file afterwards, and nothing else may have changed.
TEST_F(RegistryConcurrencyTest, TwoProcessesWritingAtOnceLoseNothing) {
    const std::vector<std::string> prefixes = {"first", "second"};
    for (const std::string& prefix : prefixes) {
        // Gives each writer its own 200 keys to delete, numbered 0 to 199 below Doomed and its
        // prefix.
        for (int i = 0; i < kKeysPerWriter; ++i) {
            ScopedKey key;
            const std::u16string path =
                u"Doomed\\" + Widen(prefix) + u"\\" + Widen(std::to_string(i));
            ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, path, key), ERROR_SUCCESS);
        }
    }
    ASSERT_EQ(SetStringAt(u"Bystander", nullptr, u"untouched"), ERROR_SUCCESS);

    std::vector<pid_t> writers;
    for (const std::string& prefix : prefixes) {
        // Both writers are started before either is waited for; otherwise they would run one after
        // the other and never compete.
        writers.push_back(StartWriter(prefix));
    }
    for (const pid_t pid : writers) {
        // Stops at a failed start, because -1 is not the id of a process that could be waited for.
        ASSERT_GT(pid, 0);
        EXPECT_EQ(ChildExitStatus(pid), 0) << "a writer process did not end, or failed";
    }

    for (const std::string& prefix : prefixes) {
        const std::u16string owner = Widen(prefix);
        ScopedKey made;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, (u"Concurrent\\" + owner).c_str(), 0, KEY_READ,
                                made.Receive()),
                  ERROR_SUCCESS);
        const auto names = SubKeyNames(made.Get());
        EXPECT_EQ(names.size(), static_cast<std::size_t>(kKeysPerWriter)) << prefix;
        for (const std::u16string& name : names) {
            // Checks the value as well as the key, so a key that was kept while its value was lost
            // is noticed.
            EXPECT_EQ(GetStringAt(u"Concurrent\\" + owner + u"\\" + name, u"Owner"), owner);
        }
        ScopedKey doomed;
        // The parent key must still open; only the 200 keys below it are gone.
        ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, (u"Doomed\\" + owner).c_str(), 0, KEY_READ,
                                doomed.Receive()),
                  ERROR_SUCCESS);
        EXPECT_EQ(SubKeyNames(doomed.Get()).size(), 0u) << prefix;
    }
    EXPECT_EQ(GetStringAt(u"Bystander", nullptr), u"untouched");
}

// Threads of one process queue up on the same lock as processes do.
TEST_F(RegistryConcurrencyTest, ThreadsWritingAtOnceLoseNothing) {
    constexpr int kThreads = 4;
    constexpr int kKeysPerThread = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The number is captured by value, since the loop goes on changing its variable while the
        // threads run.
        threads.emplace_back([t] {
            for (int i = 0; i < kKeysPerThread; ++i) {
                ScopedKey key;
                // Steps of 1000 keep the names of the threads apart: thread 3 makes 3000 to 3049.
                const std::u16string path = u"Threads\\" + Widen(std::to_string(t * 1000 + i));
                EXPECT_EQ(CreateKey(HKEY_CLASSES_ROOT, path, key), ERROR_SUCCESS);
            }
        });
    }
    for (std::thread& thread : threads) {
        // Every thread has to finish before the count is taken, and destroying a thread that was
        // not joined would end the program.
        thread.join();
    }
    ScopedKey made;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Threads", 0, KEY_READ, made.Receive()),
              ERROR_SUCCESS);
    EXPECT_EQ(SubKeyNames(made.Get()).size(), static_cast<std::size_t>(kThreads * kKeysPerThread));
}

} // namespace
