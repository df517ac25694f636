/*
 * Lays out IVF's file and frame headers and picks the time unit they count in. IvfTickOf finds the
 * tick from all the sample times, and IvfTimeBaseOf turns it into the fraction for the file
 * header; the times in the finished frame headers must be divided by that same tick.
 */
#include "tools/extract/ivf_file.h"

#include "platform/sdk/guid.h"
#include "platform/sdk/reference_time_units.h"

#include <numeric>

namespace {

constexpr std::uint16_t kIvfVersion = 0;

template <std::size_t N>
class LittleEndianFields {
public:
    explicit LittleEndianFields(std::array<std::uint8_t, N>& bytes) : bytes(bytes) {}
    void Put(std::uint64_t v, int count) {
        for (int i = 0; i < count; ++i) {
            // `at` carries on from one Put to the next, so calls must follow the field order and
            // their counts must not add up to more than N.
            bytes[at++] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    }

private:
    std::array<std::uint8_t, N>& bytes;
    std::size_t at = 0;
};

} // namespace

std::array<std::uint8_t, kIvfFileHeaderSize> IvfFileHeader(const IvfStreamInfo& info) {
    // The fields below fill 28 of the 32 bytes; the rest stay zero from here.
    std::array<std::uint8_t, kIvfFileHeaderSize> bytes{};
    LittleEndianFields out(bytes);
    out.Put(MakeFourcc('D', 'K', 'I', 'F'), 4);
    out.Put(kIvfVersion, 2);
    out.Put(kIvfFileHeaderSize, 2);
    out.Put(info.fourcc, 4);
    out.Put(info.width, 2);
    out.Put(info.height, 2);
    out.Put(info.timeBase.denominator, 4);
    out.Put(info.timeBase.numerator, 4);
    // The frame count, as the reference encoders write it; the last 4 bytes are unused.
    out.Put(info.frameCount, 4);
    return bytes;
}

std::array<std::uint8_t, kIvfFrameHeaderSize> IvfFrameHeader(std::uint32_t frameSize,
                                                             std::int64_t pts) {
    std::array<std::uint8_t, kIvfFrameHeaderSize> bytes{};
    LittleEndianFields out(bytes);
    out.Put(frameSize, 4);
    out.Put(static_cast<std::uint64_t>(pts), 8);
    return bytes;
}

REFERENCE_TIME IvfTickOf(std::span<const REFERENCE_TIME> times) {
    REFERENCE_TIME tick = kReferenceTimePerSecond;
    bool anyTime = false;
    for (const REFERENCE_TIME t : times) {
        // gcd of the magnitudes; the remainder keeps INT64_MIN from being negated.
        tick = std::gcd(tick, t % kReferenceTimePerSecond);
        anyTime = anyTime || t != 0;
    }
    // Times all at the origin say nothing: the millisecond of FLV.
    return anyTime ? tick : kReferenceTimePerMs;
}

IvfTimeBase IvfTimeBaseOf(REFERENCE_TIME tick) {
    // `tick` must be a positive divisor of one second, as IvfTickOf returns: 400000 gives a
    // denominator of 25.
    return {static_cast<std::uint32_t>(kReferenceTimePerSecond / tick), 1};
}
