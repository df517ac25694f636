// PacketLog: the one record of what the sinks received during `packets`. Every sink hands its
// samples here from its own delivery thread; one mutex puts the rows into a single arrival
// order across the pins and keeps the printer to one row at a time.
//
// A row is printed once its duration is known: the time to the next sample on its pin, or,
// for a pin's last sample (end of stream, a flush), the nominal duration of the pin's type.
// A video type with a frame duration gives every picture that one.
// Rows wait in arrival order for that; at most kMaxPendingRows wait, so a pin that falls
// silent while another plays on holds no more than that, its row printed with the nominal
// duration.
#pragma once

#include "platform/sink/sink_event.h"
#include "platform/win32/mutex.h"
#include "tools/cli/progress.h"
#include "tools/report/media_type_description.h"
#include "tools/report/packet_printer.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>

class PacketLog {
public:
    static constexpr std::size_t kMaxPendingRows = 4096;

    // Borrows both; they must outlive the playback.
    PacketLog(PacketPrinter& printer, bool withHash, PlaybackProgress& progress)
        : printer(printer), withHash(withHash), progress(progress) {}

    // The callback of the sink on pin `pin`, whose connection type is `type`.
    SinkCallback CallbackFor(std::string pin, MediaTypeDescription type);
    // Prints the rows still waiting, with their nominal durations; after playback.
    void Finish();

private:
    struct PendingRow {
        PacketRow row;
        std::optional<REFERENCE_TIME> nominal; // the duration when nothing follows on the pin
        bool resolved = false;
    };

    void OnEvent(const std::string& pin, const MediaTypeDescription& type, const SinkEvent& event);
    void OnSample(const std::string& pin, const MediaTypeDescription& type, const SinkEvent& event);
    // Gives the pin's waiting row its duration: up to `next` when given, else the nominal one.
    void ResolveLast(const std::string& pin, std::optional<REFERENCE_TIME> next) REQUIRES(mutex);
    void PrintResolved() REQUIRES(mutex);

    Mutex mutex;
    PacketPrinter& printer GUARDED_BY(mutex);
    std::deque<PendingRow> pending GUARDED_BY(mutex);
    std::uint64_t firstPendingNumber GUARDED_BY(mutex) = 0; // arrival number of pending.front()
    std::map<std::string, std::uint64_t> lastOfPin GUARDED_BY(mutex); // arrival numbers
    const bool withHash;
    PlaybackProgress& progress;
};
