// Waiting for a child process with a deadline.
#include "tests/support/child_exit.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>

std::optional<int> ChildExitStatus(pid_t child, std::chrono::milliseconds limit) {
    int status = 0;
    bool reaped = false;
    const bool ended = WaitUntil(
        [&] {
            // WNOHANG gives 0 while the child still runs, so the wait goes on polling.
            const pid_t result = ::waitpid(child, &status, WNOHANG);
            reaped = result == child;
            // An error other than an interrupted call also ends the wait, but with nothing reaped
            // and status not filled in.
            return reaped || (result < 0 && errno != EINTR);
        },
        limit);
    if (!ended) {
        ::kill(child, SIGKILL);
        // After the kill this wait may block; it is repeated when a signal interrupts it, so that
        // no zombie is left.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return std::nullopt;
    }
    if (!reaped || !WIFEXITED(status)) {
        return std::nullopt;
    }
    return WEXITSTATUS(status);
}
