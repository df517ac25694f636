// The module's trace setting, read once at load: the environment variable VT_FLV_TRACE, else
// the key Output in the section [Trace] of the INI file beside the module. Its values are
// those of MakeTraceSink; without one the trace stays off.
#pragma once

#include "trace/trace_sinks.h"

inline constexpr char kTraceSection[] = "Trace";
inline constexpr char kTraceKey[] = "Output";

// Installs the sink the setting names. Called at load, before any export.
void StartTrace();
// Removes and destroys it. Called at unload.
void StopTrace();
