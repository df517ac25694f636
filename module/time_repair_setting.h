// The splitter's time-line repair thresholds from the INI file beside the module, read once
// at load: section [TimeLine], keys BackwardJumpRepairMs (a backward jump of the tag time
// beyond this many ms is a reset, repaired; default 2000) and ForwardJumpRepairMs (a forward
// jump beyond this many ms is repaired; default 0, forward jumps kept). A value that is not
// a number from 1 to 2^31 - 1 keeps the default. Every splitter the module makes starts
// with them; a host changes the forward one through the private interface.
#pragma once

#include "platform/com/base_object.h"

inline constexpr char kTimeLineSection[] = "TimeLine";
inline constexpr char kBackwardJumpKey[] = "BackwardJumpRepairMs";
inline constexpr char kForwardJumpKey[] = "ForwardJumpRepairMs";

// Reads the thresholds. Called at load, before any export.
void LoadTimeRepairSetting();
// The creation function of the splitter's factory template.
CUnknown* CreateConfiguredSplitter(LPUNKNOWN outer, HRESULT* phr);
