// The splitter's byte reader under a script of reads, bit reads, peeks, seeks and
// Exp-Golomb reads, every result compared with the file's bytes themselves: the cache window
// must never deliver a byte from the wrong place.
//
// Input: byte 0 the cache size, byte 1 the script length N, then N script bytes (bits 5-7
// the operation, bits 0-4 its argument), then the file.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_targets.h"

#include "platform/source/memory_async_reader.h"
#include "reader/base_splitter_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

namespace {

constexpr std::size_t kHeaderBytes = 2;
constexpr std::array<int, 4> kCacheSizes = {2048, 1, 5, 64};
// Read sizes step so that a few script bytes cross the window and the end of a small file.
constexpr LONGLONG kReadStep = 37;

enum class Operation : std::uint8_t {
    kRead,
    kByteRead,
    kBitRead,
    kPeek,
    kSeek,
    kExpGolomb,
    kSignedExpGolomb,
    kRemaining,
};

// The reader and where it should stand: `bitPos` counts the bits consumed from the start.
class CheckedReader {
public:
    CheckedReader(std::span<const std::uint8_t> bytes, CBaseSplitterFile& reader)
        : file(bytes), reader(reader) {}

    void Run(Operation operation, std::uint8_t argument) {
        switch (operation) {
        case Operation::kRead:
            // A plain read starts at the fetch position, past any bits still buffered: the
            // script can predict it only when none are.
            Read(argument, bitsBuffered);
            break;
        case Operation::kByteRead:
            Read(argument, true);
            break;
        case Operation::kBitRead:
        case Operation::kPeek:
            BitRead(argument % 32 + 1, operation == Operation::kPeek);
            break;
        case Operation::kSeek:
            Seek(argument);
            break;
        case Operation::kExpGolomb:
        case Operation::kSignedExpGolomb:
            ExpGolomb(operation == Operation::kSignedExpGolomb);
            break;
        case Operation::kRemaining:
            FuzzCheck(reader.GetRemaining() == Length() - reader.GetPos(), "remaining bytes");
            break;
        }
        FuzzCheck(reader.GetPos() == static_cast<LONGLONG>((bitPos + 7) / 8),
                  "the position follows the bits consumed");
        FuzzCheck(reader.GetPos() <= reader.GetLength(), "the position stays in the file");
    }

private:
    LONGLONG Length() const { return static_cast<LONGLONG>(file.size()); }

    void Read(std::uint8_t argument, bool aligned) {
        const LONGLONG count = argument * kReadStep + 1;
        bitPos = (bitPos + 7) / 8 * 8;
        bitsBuffered = false;
        const auto from = static_cast<LONGLONG>(bitPos / 8);
        std::vector<BYTE> out(static_cast<std::size_t>(count), 0);
        const HRESULT hr =
            aligned ? reader.ByteRead(out.data(), count) : reader.Read(out.data(), count);
        if (from + count <= Length()) {
            FuzzCheck(hr == S_OK, "a read inside the file succeeds");
            FuzzCheck(std::memcmp(out.data(), file.data() + from, out.size()) == 0,
                      "a read delivers the file's bytes");
            bitPos += static_cast<std::uint64_t>(count) * 8;
            return;
        }
        FuzzCheck(hr == S_FALSE, "a read past the end reports the end");
        const LONGLONG reached = reader.GetPos();
        FuzzCheck(reached >= from && reached <= Length(), "a short read stops in the file");
        FuzzCheck(std::memcmp(out.data(), file.data() + from,
                              static_cast<std::size_t>(reached - from)) == 0,
                  "a short read delivers the file's bytes");
        bitPos = static_cast<std::uint64_t>(reached) * 8;
    }

    // The code's value is checked by the unit tests; here only where it leaves the reader:
    // within the file, after the bits it had.
    void ExpGolomb(bool isSigned) {
        if (isSigned) {
            reader.SExpGolombRead();
        } else {
            reader.UExpGolombRead();
        }
        const auto reached = static_cast<std::uint64_t>(reader.GetPos()) * 8;
        FuzzCheck(reached >= bitPos, "Exp-Golomb reads move forward");
        bitPos = reached;
        reader.Seek(reader.GetPos());
        bitsBuffered = false;
    }

    void BitRead(int bits, bool peek) {
        bitsBuffered = true;
        const ULONGLONG value = reader.BitRead(bits, peek);
        if (bitPos + static_cast<std::uint64_t>(bits) > file.size() * 8) {
            FuzzCheck(value == 0, "bits past the end read as 0");
            return;
        }
        FuzzCheck(value == Bits(bits), "bits are the file's bits");
        if (!peek) {
            bitPos += static_cast<std::uint64_t>(bits);
        }
    }

    void Seek(std::uint8_t argument) {
        // From before the start to past the end, in sixteenths of the file.
        const LONGLONG target = (static_cast<LONGLONG>(argument) - 4) * (Length() + 1) / 16;
        reader.Seek(target);
        bitsBuffered = false;
        bitPos = static_cast<std::uint64_t>(std::clamp<LONGLONG>(target, 0, Length())) * 8;
    }

    ULONGLONG Bits(int bits) const {
        ULONGLONG value = 0;
        for (int i = 0; i < bits; ++i) {
            const std::uint64_t at = bitPos + static_cast<std::uint64_t>(i);
            value = (value << 1) | ((file[at / 8] >> (7 - at % 8)) & 1);
        }
        return value;
    }

    std::span<const std::uint8_t> file;
    CBaseSplitterFile& reader;
    std::uint64_t bitPos = 0;
    bool bitsBuffered = false; // the reader may hold fetched, unconsumed bits
};

} // namespace

int FuzzByteReader(const std::uint8_t* data, std::size_t size) {
    if (size < kHeaderBytes) {
        return 0;
    }
    const int cacheSize = kCacheSizes[data[0] % kCacheSizes.size()];
    const std::size_t scriptLength = std::min<std::size_t>(data[1], size - kHeaderBytes);
    const std::span<const std::uint8_t> script(data + kHeaderBytes, scriptLength);
    const std::span<const std::uint8_t> file(script.data() + scriptLength,
                                             size - kHeaderBytes - scriptLength);

    const auto source = CMemoryAsyncReader::Create({file.begin(), file.end()});
    HRESULT hr = S_OK;
    CBaseSplitterFile reader(source.Get(), hr, cacheSize);
    FuzzCheck(hr == S_OK, "a complete source is accepted");
    CheckedReader checked(file, reader);
    for (const std::uint8_t step : script) {
        checked.Run(static_cast<Operation>(step >> 5), step & 0x1F);
    }
    return 0;
}
