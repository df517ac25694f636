// The rows of `flvsplit packets`: one per sample as it reached a sink, in text, CSV or JSON,
// written as they come so that a long file needs no memory for its rows.
#pragma once

#include "platform/sdk/wintypes.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

struct PacketRow {
    std::string pin;
    std::optional<REFERENCE_TIME> start; // empty when the sample has no time
    std::optional<REFERENCE_TIME> stop;
    // The time to the pin's next sample, or the type's nominal duration for its last; empty
    // when neither is known. Not the stop time, which the splitter sets to start + 1.
    std::optional<REFERENCE_TIME> duration;
    std::size_t size = 0;
    bool syncPoint = false;
    bool discontinuity = false;
    bool preroll = false;
    std::optional<std::string> md5; // with --hash
};

enum class PacketFormat { kText, kCsv, kJson };

class PacketPrinter {
public:
    virtual ~PacketPrinter() = default;
    virtual void Begin() = 0;
    virtual void Row(const PacketRow& row) = 0;
    virtual void End() = 0;
};

// Writes to `out`; `withHash` says whether the rows carry an MD5 (text and JSON show the
// column only then; CSV always has it, empty without).
std::unique_ptr<PacketPrinter> MakePacketPrinter(PacketFormat format, bool withHash,
                                                 std::FILE* out);

inline constexpr char kCsvHeader[] = "pin,start,stop,size,sync,discontinuity,preroll,md5";
