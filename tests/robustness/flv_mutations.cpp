// The cut and corrupted forms of a well-formed FLV file for the sweep.
#include "tests/robustness/flv_mutations.h"

#include "flv/flv_format.h"

#include <algorithm>
#include <random>

namespace robustness {

namespace {

// Offsets inside a record: PreviousTagSize, TagType, DataSize, Timestamp, its extension,
// StreamID, the first data byte.
constexpr std::size_t kTypeAt = 4;
constexpr std::size_t kDataSizeAt = 5;
constexpr std::size_t kTimestampAt = 8;
constexpr std::size_t kExtensionAt = 11;
constexpr std::size_t kDataAt = kFlvRecordHeaderSize;
constexpr std::size_t kDataOffsetAt = 5; // in the file header

// How many leading records get every header and codec-header byte flipped.
constexpr std::size_t kFlippedRecords = 3;
// Upper limit on the data bytes flipped per record; shorter data is flipped whole. The type is
// std::size_t so that std::min can compare it with DataSize.
constexpr std::size_t kFlippedDataBytes = 20;
constexpr int kRandomCorruptions = 24;
constexpr int kMaxRandomBytes = 8;
constexpr int kRandomCuts = 8;
constexpr std::uint32_t kHourMs = 3'600'000;

std::uint32_t GetU24(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} << 16 | std::uint32_t{b[at + 1]} << 8 | b[at + 2];
}

// Drops a write that would not fit and ignores bits 24 to 31 of v, which PutU32 relies on when it
// passes its whole value.
void PutU24(Bytes& b, std::size_t at, std::uint32_t v) {
    if (at + 3 > b.size()) {
        return;
    }
    b[at] = static_cast<std::uint8_t>(v >> 16);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    b[at + 2] = static_cast<std::uint8_t>(v);
}

void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
    // Checks all four bytes before the first is written, as PutU24 alone would guard only the last
    // three.
    if (at + 4 > b.size()) {
        return;
    }
    b[at] = static_cast<std::uint8_t>(v >> 24);
    PutU24(b, at + 1, v);
}

// FLV keeps the top byte of the time behind the lower three: extension 0x01 with timestamp
// 0x000002 means 0x01000002 ms. The record's header has to lie fully inside b, which RecordStarts
// ensures for the unchanged file.
std::uint32_t TagTime(const Bytes& b, std::size_t record) {
    return std::uint32_t{b[record + kExtensionAt]} << 24 | GetU24(b, record + kTimestampAt);
}

void PutTagTime(Bytes& b, std::size_t record, std::uint32_t ms) {
    PutU24(b, record + kTimestampAt, ms & 0xFFFFFF);
    b[record + kExtensionAt] = static_cast<std::uint8_t>(ms >> 24);
}

std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

// Collects mutations as closures over offsets taken from the unchanged file. The closures capture
// numbers and copies of records, never this object or its file reference, because the finished
// list outlives both.
class MutationList {
public:
    MutationList(const Bytes& file, std::uint32_t seed)
        : file(file), records(RecordStarts(file)), random(seed), seed(seed) {}

    // Moves the list out, so it has to be the last call.
    std::vector<Mutation> Take() { return std::move(list); }

    void Add(std::string description, std::function<void(Bytes&)> apply) {
        list.push_back({std::move(description), std::move(apply)});
    }

    // Keeps the first at bytes. An offset at or past the end is skipped, since resize would leave
    // the file whole or make it longer.
    void Cut(std::size_t at) {
        if (at < file.size()) {
            Add("cut at " + std::to_string(at), [at](Bytes& b) { b.resize(at); });
        }
    }

    void Truncations() {
        for (std::size_t at = 0; at <= kFlvHeaderSize + kFlvRecordHeaderSize; ++at) {
            Cut(at);
        }
        // Measured from PreviousTagSize: 4 keeps just that field, 5 adds the type, 8 the DataSize,
        // 12 the full time, and 16 leaves one data byte. Offsets beyond a short record fall into
        // the next one or are dropped by Cut.
        const std::size_t inRecord[] = {1, 4, 5, 8, 12, 14, 16, 17, 20, 24, 32};
        for (std::size_t i = 0; i < records.size() && i < 6; ++i) {
            for (const std::size_t offset : inRecord) {
                Cut(records[i] + offset);
            }
            Cut(records[i] + kDataAt + DataSize(i) / 2); // inside codec headers and script data
        }
        // Needs at least one record, as back() on an empty list is undefined.
        for (std::size_t at = records.back(); at < file.size(); at += 3) {
            Cut(at); // around the last tag and the trailing size field
        }
        std::uniform_int_distribution<std::size_t> anywhere(0, file.size() - 1);
        for (int i = 0; i < kRandomCuts; ++i) {
            Cut(anywhere(random));
        }
    }

    void ByteFlips() {
        for (std::size_t at = 0; at < kFlvHeaderSize; ++at) {
            Flip(at);
        }
        for (std::size_t i = 0; i < records.size() && i < kFlippedRecords; ++i) {
            const std::size_t end = records[i] + kDataAt + std::min(DataSize(i), kFlippedDataBytes);
            for (std::size_t at = records[i]; at < end; ++at) {
                Flip(at);
            }
        }
    }

    // XOR with 0xFF inverts all eight bits, so the byte is sure to change. There is no bounds
    // check: at has to lie inside the buffer given later.
    void Flip(std::size_t at) {
        Add("byte " + std::to_string(at) + " flipped", [at](Bytes& b) { b[at] ^= 0xFF; });
    }

    void RandomCorruptions() {
        for (int i = 0; i < kRandomCorruptions; ++i) {
            // Each case has its own seed, so its description is enough to repeat it alone. Seed 7
            // gives 7000 to 7023, clear of the 8000 where seed 8 begins.
            const std::uint32_t caseSeed = seed * 1000 + static_cast<std::uint32_t>(i);
            Add("random corruption, seed " + std::to_string(caseSeed), [caseSeed](Bytes& b) {
                std::mt19937 r(caseSeed);
                // Between one and eight writes; two may hit the same place, and a random value may
                // equal the old byte.
                const int count = std::uniform_int_distribution<int>(1, kMaxRandomBytes)(r);
                std::uniform_int_distribution<std::size_t> where(0, b.size() - 1);
                for (int n = 0; n < count; ++n) {
                    b[where(r)] = static_cast<std::uint8_t>(r());
                }
            });
        }
    }

    void PreviousTagSizes() {
        const std::uint32_t values[] = {0, 0xFFFFFFFF, 11, 0x7FFFFFFF};
        for (const std::size_t i : SomeRecords()) {
            for (const std::uint32_t v : values) {
                SetPrevious(i, v);
            }
            SetPrevious(i, static_cast<std::uint32_t>(random()));
        }
        Add("every PreviousTagSize 0", [records = records](Bytes& b) {
            for (const std::size_t r : records) {
                PutU32(b, r, 0);
            }
        });
        const std::uint32_t chainSeed = seed;
        Add("every PreviousTagSize random, seed " + std::to_string(chainSeed),
            [records = records, chainSeed](Bytes& b) {
                std::mt19937 r(chainSeed);
                for (const std::size_t at : records) {
                    // The remainder lies between 0 and the file size plus 63, so most values of a
                    // large file point back to somewhere plausible and a few reach just past its
                    // length.
                    PutU32(b, at, static_cast<std::uint32_t>(r()) % (b.size() + 64));
                }
            });
    }

    void SetPrevious(std::size_t i, std::uint32_t v) {
        const std::size_t at = records[i];
        Add("PreviousTagSize of record " + std::to_string(i) + " set to " + Hex(v),
            [at, v](Bytes& b) { PutU32(b, at, v); });
    }

    void DataSizes() {
        for (const std::size_t i : SomeRecords()) {
            const std::size_t at = records[i] + kDataSizeAt;
            // The distance from the record's start to the end of the file, capped at what 24 bits
            // hold. Data begins 15 bytes into the record, so the claim overshoots by 15: in a
            // 100-byte file, a record at 40 claims 60 bytes from 55 on, up to 115.
            const auto pastEnd = static_cast<std::uint32_t>(
                std::min<std::size_t>(file.size() - records[i], 0xFFFFFF));
            for (const std::uint32_t v : {0xFFFFFFu, pastEnd, 0u, 1u}) {
                Add("DataSize of record " + std::to_string(i) + " set to " + Hex(v),
                    [at, v](Bytes& b) { PutU24(b, at, v); });
            }
        }
    }

    void Timestamps() {
        const std::size_t middle = records.size() / 2;
        Add("times jump by an hour from record " + std::to_string(middle),
            [records = records, middle](Bytes& b) {
                for (std::size_t i = middle; i < records.size(); ++i) {
                    PutTagTime(b, records[i], TagTime(b, records[i]) + kHourMs);
                }
            });
        Add("times wrap past 2^32 ms from record " + std::to_string(middle), [records = records,
                                                                              middle](Bytes& b) {
            for (std::size_t i = 0; i < records.size(); ++i) {
                // Moves the first half to 4096 ms before 2^32 and leaves the rest alone, so a
                // first tag at 0 becomes 0xFFFFF000 while the middle record keeps its small time.
                // The unsigned sum wraps by itself if an early time is already 4096 or more.
                PutTagTime(b, records[i], TagTime(b, records[i]) + (i < middle ? 0xFFFFF000u : 0u));
            }
        });
        Add("times run backwards", [records = records](Bytes& b) {
            for (std::size_t i = 0; i < records.size(); ++i) {
                // Falls by 40 ms per record and ends above zero: five records get 200, 160, 120,
                // 80 and 40.
                PutTagTime(b, records[i], static_cast<std::uint32_t>(40 * (records.size() - i)));
            }
        });
        Add("every time 0", [records = records](Bytes& b) {
            for (const std::size_t r : records) {
                PutTagTime(b, r, 0);
            }
        });
        Add("record " + std::to_string(middle) + " goes back to time 0",
            [at = records[middle]](Bytes& b) { PutTagTime(b, at, 0); });
        Add("first tag at the end of time",
            [at = records.front()](Bytes& b) { PutTagTime(b, at, 0xFFFFFFF0u); });
        const std::uint32_t jitterSeed = seed;
        Add("times at random, seed " + std::to_string(jitterSeed),
            [records = records, jitterSeed](Bytes& b) {
                std::mt19937 r(jitterSeed);
                for (const std::size_t at : records) {
                    PutTagTime(b, at, static_cast<std::uint32_t>(r()));
                }
            });
    }

    void TagTypes() {
        for (const std::size_t i : SomeRecords()) {
            const std::size_t at = records[i] + kTypeAt;
            // Flipping the lowest bit turns audio (8) into video (9) and back, so the data is read
            // under the other kind's rules. The other values are no valid type or the script type.
            for (const std::uint8_t type : {std::uint8_t{0}, std::uint8_t{kFlvTagScript},
                                            std::uint8_t{0xFF}, std::uint8_t(file[at] ^ 1)}) {
                Add("type of record " + std::to_string(i) + " set to " + Hex(type),
                    [at, type](Bytes& b) { b[at] = type; });
            }
        }
    }

    void DataOffsets() {
        const auto size = static_cast<std::uint32_t>(file.size());
        // Starts the body inside the file header (0 and 5), 4 bytes after a 9-byte header (13), on
        // the last four bytes, exactly at the end, and far beyond it.
        for (const std::uint32_t v : {0u, 5u, 13u, size - 4, size, 0xFFFFFFFFu}) {
            Add("DataOffset set to " + Hex(v), [v](Bytes& b) { PutU32(b, kDataOffsetAt, v); });
        }
    }

private:
    std::size_t DataSize(std::size_t i) const { return GetU24(file, records[i] + kDataSizeAt); }

    // The first record, one in the middle, the last and one at random.
    std::vector<std::size_t> SomeRecords() {
        // Needs at least one record, since size() - 1 would wrap on an empty list. The random pick
        // draws from the shared generator, so each call may choose a different fourth record.
        std::vector<std::size_t> picks = {
            0, records.size() / 2, records.size() - 1,
            std::uniform_int_distribution<std::size_t>(0, records.size() - 1)(random)};
        std::sort(picks.begin(), picks.end());
        // unique removes only neighbouring duplicates, hence the sort before it. With a single
        // record all four picks are 0 and one is left.
        picks.erase(std::unique(picks.begin(), picks.end()), picks.end());
        return picks;
    }

    const Bytes& file;
    // Declared after file and before list, matching the order in which the constructor fills them.
    const std::vector<std::size_t> records;
    std::mt19937 random;
    const std::uint32_t seed;
    std::vector<Mutation> list;
};

} // namespace

// Follows DataSize alone and ignores PreviousTagSize. A record counts once its 15-byte header
// fits, even if its data is cut short, and the four-byte size field that ends the file is too
// short to count. With DataOffset 9 and 10 data bytes, the first record is at 9 and the next at 9
// + 15 + 10 = 34.
std::vector<std::size_t> RecordStarts(const Bytes& file) {
    std::vector<std::size_t> starts;
    if (file.size() < kFlvHeaderSize) {
        return starts;
    }
    // DataOffset is a big-endian 32-bit number in bytes 5 to 8, which the length check above has
    // made readable.
    std::size_t at = std::uint32_t{file[5]} << 24 | GetU24(file, 6);
    // Each step moves past one whole record.
    while (at + kFlvRecordHeaderSize <= file.size()) {
        starts.push_back(at);
        at += kFlvRecordHeaderSize + GetU24(file, at + kDataSizeAt);
    }
    return starts;
}

// Each mutation is meant for a fresh copy of the same file, because its offsets need not exist
// after another, such as a cut, has been applied. The file needs at least one whole record header.
// Several steps draw from one generator, so changing their order changes which cases a seed
// produces.
std::vector<Mutation> HostileMutations(const Bytes& file, std::uint32_t seed) {
    MutationList list(file, seed);
    list.Truncations();
    list.ByteFlips();
    list.RandomCorruptions();
    list.PreviousTagSizes();
    list.DataSizes();
    list.Timestamps();
    list.TagTypes();
    list.DataOffsets();
    return list.Take();
}

} // namespace robustness
