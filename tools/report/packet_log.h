// PacketLog: the one record of what the sinks received during `packets`. Every sink hands its
// samples here from its own delivery thread; one mutex puts the rows into a single arrival
// order across the pins and keeps the printer to one row at a time.
#pragma once

#include "platform/sink/sink_event.h"
#include "platform/win32/mutex.h"
#include "tools/cli/progress.h"
#include "tools/report/packet_printer.h"

#include <string>

class PacketLog {
public:
    // Borrows both; they must outlive the playback.
    PacketLog(PacketPrinter& printer, bool withHash, PlaybackProgress& progress)
        : printer(printer), withHash(withHash), progress(progress) {}

    // The callback of the sink on pin `pin`.
    SinkCallback CallbackFor(std::string pin);

private:
    void OnEvent(const std::string& pin, const SinkEvent& event);

    Mutex mutex;
    PacketPrinter& printer GUARDED_BY(mutex);
    const bool withHash;
    PlaybackProgress& progress;
};
