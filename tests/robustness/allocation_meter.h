// Heap accounting for the robustness tests: the program's global allocation functions are
// replaced by counting ones, so that a test can tell how many bytes are live and how many
// were live at most since it last asked. Link allocation_meter.cpp into a test program to
// turn the counting on; it then covers every thread of the program.
#pragma once

#include <cstdint>

namespace robustness {

// Bytes handed out by operator new and not yet returned.
std::int64_t LiveHeapBytes();
// The largest LiveHeapBytes since the last ResetHeapPeak.
std::int64_t PeakHeapBytes();
// Starts a new peak at the current live total.
void ResetHeapPeak();

} // namespace robustness
