#include "tools/report/packet_log.h"

#include "tools/report/frame_duration.h"
#include "tools/report/md5.h"

SinkCallback PacketLog::CallbackFor(std::string pin, MediaTypeDescription type) {
    return [this, pin = std::move(pin), type = std::move(type)](const SinkEvent& event) {
        OnEvent(pin, type, event);
    };
}

void PacketLog::OnEvent(const std::string& pin, const MediaTypeDescription& type,
                        const SinkEvent& event) {
    if (event.kind == SinkEventKind::kSample) {
        OnSample(pin, type, event);
        return;
    }
    // After the end or a flush nothing follows the pin's last sample in its time line.
    if (event.kind == SinkEventKind::kEndOfStream || event.kind == SinkEventKind::kBeginFlush) {
        const MutexLock lock(mutex);
        ResolveLast(pin, std::nullopt);
        PrintResolved();
    }
}

void PacketLog::OnSample(const std::string& pin, const MediaTypeDescription& type,
                         const SinkEvent& event) {
    PendingRow pendingRow;
    PacketRow& row = pendingRow.row;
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
    pendingRow.nominal = NominalDuration(type, row.size);
    // A sample without a time has no duration and bounds none. Video samples come in decoding
    // order, where the next start is no measure of a picture's duration once pictures are
    // reordered: the type's frame duration is, where it has one.
    const bool ownDuration = type.majorType == "video" && pendingRow.nominal;
    pendingRow.resolved = !row.start || ownDuration;
    if (ownDuration) {
        row.duration = pendingRow.nominal;
    }

    const MutexLock lock(mutex);
    if (row.start && !ownDuration) {
        ResolveLast(pin, row.start);
        lastOfPin[pin] = firstPendingNumber + pending.size();
    }
    pending.push_back(std::move(pendingRow));
    if (pending.size() > kMaxPendingRows && !pending.front().resolved) {
        pending.front().resolved = true;
        pending.front().row.duration = pending.front().nominal;
    }
    PrintResolved();
}

void PacketLog::ResolveLast(const std::string& pin, std::optional<REFERENCE_TIME> next) {
    const auto last = lastOfPin.find(pin);
    if (last == lastOfPin.end()) {
        return;
    }
    const std::uint64_t number = last->second;
    lastOfPin.erase(last);
    if (number < firstPendingNumber) {
        return; // printed already, with its nominal duration
    }
    PendingRow& waiting = pending[static_cast<std::size_t>(number - firstPendingNumber)];
    if (waiting.resolved) {
        return;
    }
    waiting.resolved = true;
    // A time that goes back (a new segment, a damaged file) says nothing of the duration.
    waiting.row.duration =
        next && *next >= *waiting.row.start ? *next - *waiting.row.start : waiting.nominal;
}

void PacketLog::PrintResolved() {
    while (!pending.empty() && pending.front().resolved) {
        printer.Row(pending.front().row);
        pending.pop_front();
        ++firstPendingNumber;
    }
}

void PacketLog::Finish() {
    const MutexLock lock(mutex);
    for (PendingRow& waiting : pending) {
        if (!waiting.resolved) {
            waiting.resolved = true;
            waiting.row.duration = waiting.nominal;
        }
    }
    lastOfPin.clear();
    PrintResolved();
}
