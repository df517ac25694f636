/*
 * Works out how long one sample lasts from its media type and payload size, in 100-ns units. Video
 * returns the type's own frame duration, while audio divides the samples in one payload by the
 * sample rate. An empty result means the type gives no basis for a duration, and PacketLog passes
 * that on as a row without one.
 */
#include "tools/report/frame_duration.h"

#include "platform/sdk/reference_time_units.h"

namespace {

constexpr std::int64_t kAacFrameSamples = 1024;
// MPEG audio (ISO/IEC 11172-3, 13818-3): 384 samples a frame in Layer I, 1152 in Layer II and
// in Layer III of MPEG-1; 576 in Layer III of MPEG-2 and 2.5, whose rates are below 32 kHz.
constexpr std::int64_t kLayer1FrameSamples = 384;
constexpr std::int64_t kLayer2FrameSamples = 1152;
constexpr std::int64_t kLowRateLayer3FrameSamples = 576;
constexpr std::uint32_t kLowestMpeg1Rate = 32000;

std::optional<std::int64_t> SamplesPerFrame(const MediaTypeDescription& type,
                                            std::size_t payloadSize) {
    if (type.codec == "AAC") {
        return kAacFrameSamples;
    }
    if (type.codec == "MP3" || type.codec == "MPEG audio") {
        const std::uint32_t layer = type.mpegLayer.value_or(3);
        if (layer == 1) {
            return kLayer1FrameSamples;
        }
        // Layer 0, which DescribeAudio stores for a layer field it does not recognise, counts 1152
        // samples like Layer II. The rate is dereferenced unchecked because NominalDuration has
        // already turned away a missing one.
        return layer == 3 && *type.sampleRate < kLowestMpeg1Rate ? kLowRateLayer3FrameSamples
                                                                 : kLayer2FrameSamples;
    }
    if (type.codec == "PCM" && type.channels && type.bitsPerSample) {
        // Stereo at 16 bits makes 4 bytes a frame, so a 4096-byte payload holds 1024 frames. A
        // frame of under 8 bits rounds down to 0 and must not reach the division.
        const std::uint64_t frameBytes = std::uint64_t{*type.channels} * *type.bitsPerSample / 8;
        if (frameBytes != 0) {
            return static_cast<std::int64_t>(payloadSize / frameBytes);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::int64_t> NominalDuration(const MediaTypeDescription& type,
                                            std::size_t payloadSize) {
    if (type.majorType == "video") {
        return type.frameDuration;
    }
    if (type.majorType != "audio" || !type.sampleRate || *type.sampleRate == 0) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> samples = SamplesPerFrame(type, payloadSize);
    if (!samples) {
        return std::nullopt;
    }
    // Multiplying before dividing keeps the precision: 1024 samples at 44100 Hz give 232199 units.
    return *samples * kReferenceTimePerSecond / *type.sampleRate;
}
