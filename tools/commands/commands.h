// The subcommands of flvsplit. Each takes the arguments after its name and returns the
// exit status.
#pragma once

#include <span>
#include <string>

int RunInfo(std::span<const std::string> args);
int RunPackets(std::span<const std::string> args);
int RunExtract(std::span<const std::string> args);
int RunRegister(std::span<const std::string> args);
int RunUnregister(std::span<const std::string> args);
int RunRender(std::span<const std::string> args);
int RunTimeline(std::span<const std::string> args);
