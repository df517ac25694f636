/*
 * Turns two 32-bit fields into a picture rate.
 */
#include "hevc/timing_info.h"

namespace {

constexpr std::int32_t kTimingBits = 32;

} // namespace

bool ReadTimingRate(CBitRing& reader, HevcSequenceInfo& info) {
    const std::uint32_t unitsInTick = reader.ReadBits(kTimingBits);
    const std::uint32_t timeScale = reader.ReadBits(kTimingBits);
    if (unitsInTick == 0 || timeScale == 0) {
        return false;
    }
    // Converts before dividing: 60000 over 1001 gives about 59.94, where integer division would
    // give 59.
    info.pictureRate = static_cast<double>(timeScale) / static_cast<double>(unitsInTick);
    info.timingPresent = true;
    return true;
}
