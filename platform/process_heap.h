// The host process's heap, set up for streaming: payload buffers of tens to hundreds of
// kilobytes are allocated on one thread and freed on another at a high rate.
#pragma once

// Keeps freed memory for reuse instead of handing it back to the system at every free and
// faulting it in (zeroed) again at the next allocation. The process may then hold up to a
// few megabytes of free memory per heap beyond its live data. A host calls it once, before
// its first thread starts. Does nothing where the system heap already works that way.
void TuneProcessHeapForStreaming();
