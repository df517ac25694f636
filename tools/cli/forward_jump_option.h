// The --repair-forward-jumps[=SECONDS] option of the commands that open a file: forward
// jumps of the tag time beyond SECONDS are closed up, as the splitter's setting does.
#pragma once

#include "tools/cli/arguments.h"

#include <cstdint>
#include <optional>
#include <string>

inline constexpr OptionSpec kRepairForwardJumpsOption{"repair-forward-jumps", 0, false, true};
// The threshold of the bare option. Well above the spacing of the tags of any stream that
// plays and above the stall of a live encoder that reconnects within seconds, so that what
// is closed up is a writer's leap (an hour, a clock change), not a short real pause.
inline constexpr std::uint32_t kDefaultForwardJumpRepairSeconds = 10;

// The threshold in ms when the option is given (nothing when not); false with the message
// for a value that is not seconds above 0 that fit the splitter's setting.
[[nodiscard]] bool ReadForwardJumpRepair(const ParsedArguments& parsed,
                                         std::optional<std::int32_t>& ms, std::string& error);
