// GNU-style command lines: long options as "--name value" or "--name=value", short options
// as "-o value" or "-ovalue", options and operands in any order, "--" ending the options.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct OptionSpec {
    std::string_view name; // the long name, without "--"
    char shortName = 0;    // 0: no short form
    bool takesValue = false;
    // A flag that may also carry a value, only in the "--name=value" form (as getopt's
    // optional arguments): the next argument is never taken for it.
    bool valueOptional = false;
};

class ParsedArguments {
public:
    bool Has(std::string_view name) const { return values.contains(std::string(name)); }
    // The value of the last occurrence; empty for an option not given (or a flag).
    std::optional<std::string> Value(std::string_view name) const;
    const std::vector<std::string>& Operands() const { return operands; }

private:
    friend std::optional<ParsedArguments> ParseArguments(std::span<const std::string>,
                                                         std::span<const OptionSpec>, std::string&);
    std::map<std::string, std::optional<std::string>> values;
    std::vector<std::string> operands;
};

// Nothing, with the reason in `error`, for an unknown option, a missing value or a value
// given to a flag.
[[nodiscard]] std::optional<ParsedArguments> ParseArguments(std::span<const std::string> args,
                                                            std::span<const OptionSpec> options,
                                                            std::string& error);
