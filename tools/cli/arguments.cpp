/*
 * Sorts an argument list into option values and operands in one pass from left to right, guided by
 * the caller's table of OptionSpec. An option is looked up by its long or short form but stored
 * under its long name, so readers need only that name and a later occurrence replaces an earlier
 * one. The first error ends the pass, and what was parsed up to then is dropped.
 */
#include "tools/cli/arguments.h"

#include <algorithm>

namespace {

const OptionSpec* FindLong(std::span<const OptionSpec> options, std::string_view name) {
    const auto found = std::find_if(options.begin(), options.end(),
                                    [&](const OptionSpec& s) { return s.name == name; });
    return found == options.end() ? nullptr : &*found;
}

const OptionSpec* FindShort(std::span<const OptionSpec> options, char name) {
    const auto found = std::find_if(options.begin(), options.end(),
                                    [&](const OptionSpec& s) { return s.shortName == name; });
    return found == options.end() ? nullptr : &*found;
}

} // namespace

std::optional<std::string> ParsedArguments::Value(std::string_view name) const {
    const auto found = values.find(std::string(name));
    // An option not given and a flag without a value both give nothing here; Has tells them apart.
    return found == values.end() ? std::nullopt : found->second;
}

std::optional<ParsedArguments> ParseArguments(std::span<const std::string> args,
                                              std::span<const OptionSpec> options,
                                              std::string& error) {
    ParsedArguments parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument are operands. A negative number such as "-5" is taken
        // for an option unless "--" came before it.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            parsed.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const bool isLong = arg[1] == '-';
        const std::size_t equals = isLong ? arg.find('=') : std::string::npos;
        // Without '=' the position is npos and the whole argument is kept; "--rate=2" gives
        // "--rate" and "-ofile" gives "-o".
        const std::string shown = isLong ? arg.substr(0, equals) : arg.substr(0, 2);
        const OptionSpec* plan = isLong ? FindLong(options, std::string_view(shown).substr(2))
                                        : FindShort(options, arg[1]);
        if (!plan) {
            error = "unknown option '" + shown + "'";
            return std::nullopt;
        }
        // An inline value: "--name=value" or "-ovalue".
        std::optional<std::string> inlineValue;
        // "--name=" yields a value that is empty but present, so the next argument is not
        // consumed.
        if (isLong && equals != std::string::npos) {
            inlineValue = arg.substr(equals + 1);
        } else if (!isLong && arg.size() > 2) {
            inlineValue = arg.substr(2);
        }
        if (!plan->takesValue) {
            // Short flags cannot be grouped: in "-ab" the "b" counts as a value for "a" and is
            // refused.
            if (inlineValue && !(isLong && plan->valueOptional)) {
                error = "option '" + shown + "' takes no value";
                return std::nullopt;
            }
            parsed.values[std::string(plan->name)] = std::move(inlineValue);
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                error = "option '" + shown + "' needs a value";
                return std::nullopt;
            }
            // The next argument is taken whatever it looks like, even "--", and the increment
            // keeps it from being parsed again.
            inlineValue = args[++i];
        }
        parsed.values[std::string(plan->name)] = std::move(inlineValue);
    }
    return parsed;
}
