/*
 * Builds each diagnostic as a complete string, newline included, and sends it to stderr in one
 * flushed write; the failing kinds also return the status, so a caller can report and return in
 * one statement.
 */
#include "tools/cli/exit_status.h"

#include <cstdio>
#include <string>

namespace {

void WriteLine(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

} // namespace

int FailWith(std::string_view subject, std::string_view reason) {
    Warn(subject, reason);
    return kExitBadFile;
}

void Warn(std::string_view subject, std::string_view message) {
    WriteLine("flvsplit: " + std::string(subject) + ": " + std::string(message) + "\n");
}

int UsageError(std::string_view command, std::string_view message) {
    const std::string name = command.empty() ? "flvsplit" : "flvsplit " + std::string(command);
    WriteLine(name + ": " + std::string(message) + "\nTry '" + name + " --help'.\n");
    return kExitUsage;
}
