/*
 * Common opening steps of the subcommands. A step that fails reports through UsageError or
 * FailWith, puts their result in status and returns false, so the caller returns status and prints
 * nothing more. On success status is left alone. ParseCommand has to come first, since the other
 * readers take the ParsedArguments it fills.
 */
#include "tools/commands/command_support.h"

#include "tools/cli/exit_status.h"
#include "tools/cli/program_setup.h"
#include "tools/cli/wide_text.h"
#include "tools/host/module_location.h"

#include <cstdio>
#include <string>

bool ParseCommand(const CommandInfo& info, std::span<const std::string> args,
                  ParsedArguments& parsed, int& status) {
    std::vector<OptionSpec> options = info.options;
    // Added to a copy, so the command tables leave --help out of their lists.
    options.push_back({"help", 'h', false});
    std::string error;
    std::optional<ParsedArguments> result = ParseArguments(args, options, error);
    if (!result) {
        status = UsageError(info.name, error);
        return false;
    }
    // Tested before the operands are counted, so `flvsplit info --help` works without a FILE.
    if (result->Has("help")) {
        std::fputs(info.help, stdout);
        status = kExitOk;
        return false;
    }
    const std::size_t given = result->Operands().size();
    if (given != info.operands) {
        // The operand named is the first surplus one: with one allowed and two given,
        // Operands()[1]. The index is evaluated only when there are too many.
        status = UsageError(info.name,
                            given < info.operands
                                ? "missing operand"
                                : "unexpected operand '" + result->Operands()[info.operands] + "'");
        return false;
    }
    if (result->Has(kTraceOption.name)) {
        TraceModuleToStderr();
    }
    parsed = std::move(*result);
    return true;
}

bool ReadForwardJumpRepairMs(const CommandInfo& info, const ParsedArguments& parsed,
                             std::int32_t& ms, int& status) {
    std::optional<std::int32_t> given;
    std::string error;
    if (!ReadForwardJumpRepair(parsed, given, error)) {
        status = UsageError(info.name, error);
        return false;
    }
    ms = given.value_or(0);
    return true;
}

bool LoadModule(const ParsedArguments& parsed, SplitterModule& module, int& status) {
    const std::filesystem::path file = LocateModule(parsed.Value(kModuleOption.name));
    std::string reason;
    if (module.Load(file, reason)) {
        return true;
    }
    // Without a located path the message names the bare module file instead.
    status = FailWith(file.empty() ? std::string(kModuleFileName) : Utf8Path(file), reason);
    return false;
}

bool ScanInput(const std::string& file, FlvScanDetail detail, FlvFileScan& scan, int& status) {
    std::string reason;
    if (ScanFlvFile(PathFromUtf8(file), detail, scan, reason)) {
        return true;
    }
    status = FailWith(file, reason);
    return false;
}

void WarnIfCutShort(const std::string& file, const FlvFileScan& scan) {
    if (scan.incompleteTagAt) {
        Warn(file, "cut short at byte " + std::to_string(scan.fileSize) +
                       "; playing the whole tags before it");
    }
}
