// Running a program as a child process with its output captured, for the tests that drive
// the built flvsplit (and FFmpeg) the way a user does.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ProcessResult {
    int status = -1; // the exit status; 128 + the signal for a killed child; -1 if not run
    std::string out;
    std::string err;
};

// Changes to the environment the child inherits: a value sets the variable, nothing
// removes it.
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Runs argv[0] (looked up in PATH when it has no slash) and waits for it; a child still
// running after `timeoutSeconds` is killed, so that a broken build cannot hang the suite.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const EnvironmentChanges& environment = {}, int timeoutSeconds = 300);
