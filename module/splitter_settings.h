// The splitter's settings from the INI file beside the module, read once at load: the key
// QueueTimeBoundMs of the section [Splitter] is the flow control's time bound in
// milliseconds (0 turns it off; see kBackdoorQueueTimeBoundMs). A missing key keeps the
// filter's default; a value that is not a whole non-negative number of milliseconds is
// ignored with a trace line.
#pragma once

#include "platform/com/base_object.h"

inline constexpr char kSplitterSection[] = "Splitter";
inline constexpr char kQueueTimeBoundKey[] = "QueueTimeBoundMs";

// Called at load, after the trace is set up.
void ReadSplitterSettings();

// The factory template's creation function: a new CFLVSplitter with the settings applied.
CUnknown* CreateConfiguredSplitter(LPUNKNOWN outer, HRESULT* phr);
