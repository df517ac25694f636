// The NAL-unit toolkit over any bytes: the start-code search against a byte-by-byte scan,
// and the length-prefixed walk, which must stay inside the data, make progress and agree
// with the exact-chain test.
//
// Input: byte 0 chooses the length field size (bits 0-2: 0 to 7, so sizes the walk refuses
// are reached too) and where the walk starts (bits 3-7), then the bytes.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_targets.h"

#include "nal/big_endian.h"
#include "nal/length_prefixed.h"
#include "nal/start_code.h"

#include <span>
#include <vector>

namespace {

// The slow, obvious answer that the library's search is held to. Writing the bound as i + 3 <=
// size, rather than i <= size - 3, keeps inputs shorter than 3 bytes from wrapping the unsigned
// size.
std::vector<std::size_t> StartCodesByteByByte(std::span<const std::uint8_t> bytes) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i + 3 <= bytes.size(); ++i) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
            found.push_back(i);
        }
    }
    return found;
}

void CheckStartCodes(std::span<const std::uint8_t> bytes) {
    std::vector<std::size_t> found;
    // A result at or past the size means nothing was found. Each search resumes one byte after the
    // last hit, so a repeated or skipped position shows up in the comparison below.
    for (std::size_t i = nal::FindStartCode(bytes); i < bytes.size();
         i = nal::FindStartCode(bytes, i + 1)) {
        FuzzCheck(i + 3 <= bytes.size(), "a start code lies inside the data");
        found.push_back(i);
    }
    FuzzCheck(found == StartCodesByteByByte(bytes), "the search finds every start code");
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::size_t size = nal::StartCodeSizeAt(bytes, i);
        FuzzCheck(size == 0 || size == 3 || size == 4, "a start code is 3 or 4 bytes");
        // For 00 00 00 01 at i the size is 4 and the search from i must give i + 1; for 00 00 01
        // the size is 3 and it must give i itself.
        FuzzCheck(size == 0 || nal::FindStartCode(bytes, i) == i + size - 3,
                  "a start code at a position ends in 00 00 01");
    }
}

void CheckWalk(std::span<const std::uint8_t> bytes, std::size_t fieldSize, std::size_t start) {
    nal::LengthPrefixedUnits units(bytes, fieldSize, start);
    nal::PrefixedUnit unit = units.Next();
    // Holds the position of the length field about to be read; the checks in the loop need it
    // before it moves on.
    std::size_t previous = start;
    for (; unit.status == nal::UnitStatus::kUnit; unit = units.Next()) {
        FuzzCheck(unit.offset == previous + fieldSize, "a unit follows its length field");
        FuzzCheck(unit.offset + unit.bytes.size() <= bytes.size(), "a unit lies inside the data");
        FuzzCheck(nal::LoadBigEndian(bytes.subspan(previous, fieldSize)) == unit.bytes.size(),
                  "a unit is as long as its field says");
        FuzzCheck(units.Position() > previous, "every unit moves the walk on");
        previous = units.Position();
    }
    // The call that returned no unit must not have moved the position.
    FuzzCheck(units.Position() == previous, "the walk stays where it ended");
    FuzzCheck(units.Next().status == unit.status, "an ended walk stays ended");
    FuzzCheck(unit.status != nal::UnitStatus::kEnd || previous == bytes.size(),
              "the walk ends only at the end of the data");
    // The chain test takes no start, so only a walk from 0 compares with it. Empty data ends the
    // walk at once but is no chain.
    if (start == 0) {
        FuzzCheck(nal::IsLengthPrefixedChain(bytes, fieldSize) ==
                      (!bytes.empty() && unit.status == nal::UnitStatus::kEnd),
                  "a chain is a walk that ends exactly at the end");
    }
}

} // namespace

int FuzzNalUnits(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::uint8_t choice = data[0];
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    CheckStartCodes(bytes);
    // A choice of 0x0C gives field size 4 and start 1. The start can reach 31 and so lie past
    // short data.
    CheckWalk(bytes, choice & 0x07, choice >> 3);
    return 0;
}
