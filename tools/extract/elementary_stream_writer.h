// ElementaryStreamWriter: turns the samples of one pin into the file its StreamPlan names.
//
// Sample runs on the pin's delivery thread (the sink hands over one sample at a time); the
// other calls come from the main thread before playback starts and after it has stopped.
#pragma once

#include "platform/sdk/wintypes.h"
#include "tools/extract/ivf_stream_writer.h"
#include "tools/extract/ogg_opus_writer.h"
#include "tools/extract/output_file.h"
#include "tools/extract/stream_plan.h"

#include <memory>
#include <optional>
#include <span>
#include <string>

class ElementaryStreamWriter {
public:
    // Borrows `file`, which must outlive the writer.
    ElementaryStreamWriter(StreamPlan plan, OutputFile& file);

    const StreamPlan& Plan() const { return plan; }
    // Writes what goes before the first sample (a WAVE or IVF header to be completed, an FLV
    // header, the Ogg Opus headers, FLAC's STREAMINFO).
    [[nodiscard]] bool Start();
    // `start` is the sample's time, when it has one; FLV and IVF files keep it.
    void Sample(std::span<const std::uint8_t> payload,
                std::optional<REFERENCE_TIME> start = std::nullopt);
    // A format change carried by the next sample: new ADTS headers from a new
    // AudioSpecificConfig; for samples converted here to start codes, the new parameter sets
    // before the next one. The splitter's start-code samples bring theirs in-band.
    void ChangeFormat(const CMediaType& type);
    // Completes the file; false with the reason when the stream cannot be written in its
    // form (failed writes are reported by the file's Commit).
    [[nodiscard]] bool Finish(std::string& reason);
    std::uint64_t SampleCount() const { return samples; }
    std::uint64_t PayloadBytes() const { return payloadBytes; }

private:
    [[nodiscard]] bool WriteAnnexB(std::span<const std::uint8_t> payload);
    [[nodiscard]] bool WriteConvertedAnnexB(std::span<const std::uint8_t> payload);
    [[nodiscard]] bool WriteAdts(std::span<const std::uint8_t> payload);
    [[nodiscard]] bool WriteFlvTag(std::span<const std::uint8_t> payload,
                                   std::optional<REFERENCE_TIME> start);

    StreamPlan plan;
    OutputFile& file;
    std::uint64_t samples = 0;
    std::uint64_t payloadBytes = 0;
    std::uint32_t lastTimeMs = 0; // the tag time of a sample without one
    bool setsDue = true;          // kAnnexB: the parameter sets go before the next sample
    std::unique_ptr<IvfStreamWriter> ivf;
    std::unique_ptr<OggOpusWriter> ogg;
    bool failed = false;
    std::string failure;
};
