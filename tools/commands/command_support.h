// What every subcommand does first: read its command line (answering --help), load the
// splitter module, check the input file.
#pragma once

#include "tools/cli/arguments.h"
#include "tools/cli/forward_jump_option.h"
#include "tools/host/flv_file_scan.h"
#include "tools/host/splitter_module.h"

#include <span>
#include <string>
#include <vector>

struct CommandInfo {
    const char* name;
    const char* help; // the whole --help text, usage line first
    std::vector<OptionSpec> options;
    std::size_t operands; // the number of operands the command takes
};

// The `--module PATH` option of the commands that load the module themselves.
inline constexpr OptionSpec kModuleOption{"module", 0, true};
// The `--trace` option of the commands that open a file through the module: the module's
// trace lines on stderr.
inline constexpr OptionSpec kTraceOption{"trace", 0, false};

// False when the command is done: its --help was shown (status 0) or the command line is
// wrong (status 2, message shown). A --trace given turns the module's trace on.
[[nodiscard]] bool ParseCommand(const CommandInfo& info, std::span<const std::string> args,
                                ParsedArguments& parsed, int& status);
// The --repair-forward-jumps threshold in ms (0 when not given); false, with the message
// shown and status 2, for a bad value.
[[nodiscard]] bool ReadForwardJumpRepairMs(const CommandInfo& info, const ParsedArguments& parsed,
                                           std::int32_t& ms, int& status);
// False, with the message shown and status 1, when the module cannot be loaded.
[[nodiscard]] bool LoadModule(const ParsedArguments& parsed, SplitterModule& module, int& status);
// False, with the message shown and status 1, when the file cannot be used.
[[nodiscard]] bool ScanInput(const std::string& file, FlvScanDetail detail, FlvFileScan& scan,
                             int& status);
// The one warning line for a file cut short, once its graph is built and the whole tags are
// about to play; nothing for a whole file.
void WarnIfCutShort(const std::string& file, const FlvFileScan& scan);
