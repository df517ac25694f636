// Where the splitter module is: the --module option, else the VT_FLV_MODULE environment
// variable, else VTFLVSplitter.ax beside the program.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

inline constexpr char kModuleFileName[] = "VTFLVSplitter.ax";
inline constexpr char kModuleEnvironmentVariable[] = "VT_FLV_MODULE";

// An absolute path (the registry records where the module was loaded from, and COM follows
// only absolute paths); empty when the program's own path cannot be found.
std::filesystem::path LocateModule(const std::optional<std::string>& option);

// The directory holding the running program; empty when the system does not say.
std::filesystem::path ProgramDirectory();
