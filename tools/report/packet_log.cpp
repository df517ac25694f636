#include "tools/report/packet_log.h"

#include "tools/report/md5.h"

SinkCallback PacketLog::CallbackFor(std::string pin) {
    return [this, pin = std::move(pin)](const SinkEvent& event) { OnEvent(pin, event); };
}

void PacketLog::OnEvent(const std::string& pin, const SinkEvent& event) {
    if (event.kind != SinkEventKind::kSample) {
        return;
    }
    PacketRow row;
    row.pin = pin;
    if (event.hasStart) {
        row.start = event.start;
        progress.Observe(event.start);
    }
    if (event.hasStop) {
        row.stop = event.stop;
    }
    row.size = event.payload.size();
    row.syncPoint = event.syncPoint;
    row.discontinuity = event.discontinuity;
    row.preroll = event.preroll;
    // The payload lives only during the callback; hashing it needs no lock.
    if (withHash) {
        row.md5 = Md5Hex(event.payload);
    }
    const MutexLock lock(mutex);
    printer.Row(row);
}
