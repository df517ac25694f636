// The program's exit statuses and its one-line diagnostics on stderr.
#pragma once

#include <string_view>

enum ExitStatus : int {
    kExitOk = 0,
    kExitBadFile = 1, // an input, output or module that cannot be used
    kExitUsage = 2,   // a command line that cannot be understood
};

// "flvsplit: SUBJECT: REASON" on one line; returns kExitBadFile.
[[nodiscard]] int FailWith(std::string_view subject, std::string_view reason);
// "flvsplit: SUBJECT: MESSAGE" on one line, for something the program works around.
void Warn(std::string_view subject, std::string_view message);
// "flvsplit COMMAND: MESSAGE" and a pointer to the command's help; returns kExitUsage.
[[nodiscard]] int UsageError(std::string_view command, std::string_view message);
