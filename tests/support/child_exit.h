// Waiting for a child process with a deadline, so that a hung child fails its test instead of
// hanging the suite.
#pragma once

#include "tests/support/wait_until.h"

#include <optional>
#include <sys/types.h>

// The exit status of `child`, or nothing when it ended by a signal or did not end within
// `limit`; a child past the deadline is killed and reaped.
std::optional<int> ChildExitStatus(pid_t child, std::chrono::milliseconds limit = kGenerousWait);
