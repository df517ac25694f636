// The splitter's settings from the INI file beside the module, read once at load; every
// splitter the module makes starts with them, and a host changes them per filter through the
// private interface.
//  - [TimeLine] BackwardJumpRepairMs: a backward jump of the tag time beyond this many ms is
//    a reset, repaired (default 2000); ForwardJumpRepairMs: a forward jump beyond this many
//    ms is repaired (default 0, forward jumps kept). A value that is not a number from 1 to
//    2^31 - 1 keeps the default.
//  - [Splitter] QueueTimeBoundMs: the flow control's time bound in milliseconds (0 turns it
//    off; see kBackdoorQueueTimeBoundMs). A missing key keeps the filter's default; a value
//    that is not a whole non-negative number of milliseconds is ignored with a trace line.
#pragma once

#include "platform/com/base_object.h"

inline constexpr char kTimeLineSection[] = "TimeLine";
inline constexpr char kBackwardJumpKey[] = "BackwardJumpRepairMs";
inline constexpr char kForwardJumpKey[] = "ForwardJumpRepairMs";
inline constexpr char kSplitterSection[] = "Splitter";
inline constexpr char kQueueTimeBoundKey[] = "QueueTimeBoundMs";

// Called at load, after the trace is set up, before any export.
void ReadSplitterSettings();

// The factory template's creation function: a new CFLVSplitter with the settings applied.
CUnknown* CreateConfiguredSplitter(LPUNKNOWN outer, HRESULT* phr);
