/*
 * Writes one stream's samples to an OutputFile in the container or framing that the StreamPlan
 * names. Start writes any leading header, Sample picks the framing by plan kind, and Finish
 * completes what needs totals; they must be called in that order. IVF and Ogg are delegated to
 * writers made in the constructor. The first failure sets a flag that makes later samples do
 * nothing, and a text is kept only when the data does not fit the format, so Finish can tell that
 * from a failed write.
 */
#include "tools/extract/elementary_stream_writer.h"

#include "platform/sdk/reference_time_units.h"
#include "tools/extract/flv_audio_file.h"
#include "tools/extract/start_code_form.h"

#include <algorithm>
#include <limits>

// The parameter hides the member of the same name and has been moved from by the time the body
// runs, so the body must say this->plan.
ElementaryStreamWriter::ElementaryStreamWriter(StreamPlan plan, OutputFile& file)
    : plan(std::move(plan)), file(file) {
    if (this->plan.kind == StreamKind::kIvf) {
        ivf = std::make_unique<IvfStreamWriter>(this->plan.ivf, file);
    } else if (this->plan.kind == StreamKind::kOgg) {
        ogg = std::make_unique<OggOpusWriter>(this->plan.header, file);
    }
}

bool ElementaryStreamWriter::Start() {
    if (plan.kind == StreamKind::kFlv) {
        return file.Write(FlvAudioFileHeader());
    }
    if (ivf) {
        return ivf->Start();
    }
    if (ogg) {
        return ogg->Start();
    }
    if (plan.kind == StreamKind::kAsIs) {
        return file.Write(plan.header);
    }
    // The kinds left here need nothing up front: Annex B sends its parameter sets with the first
    // sample, ADTS frames each get their own header, and raw data has none.
    if (plan.kind != StreamKind::kWav) {
        return true;
    }
    // Written for 0 data bytes to reserve the space; Finish overwrites it once the length is
    // known.
    const auto header = WavHeader(plan.pcm, 0);
    return header && file.Write(*header);
}

bool ElementaryStreamWriter::WriteFlvTag(std::span<const std::uint8_t> payload,
                                         std::optional<REFERENCE_TIME> start) {
    if (start) {
        // FLV's 32-bit millisecond times; a time before the origin is the origin.
        const REFERENCE_TIME ms = std::clamp<REFERENCE_TIME>(
            *start / kReferenceTimePerMs, 0, std::numeric_limits<std::uint32_t>::max());
        lastTimeMs = static_cast<std::uint32_t>(ms);
    }
    const auto tag = FlvAudioTag(plan.flvSoundHeader, lastTimeMs, payload);
    if (!tag) {
        failure = "a sample of " + std::to_string(payload.size()) + " bytes is too long for FLV";
        return false;
    }
    return file.Write(*tag);
}

bool ElementaryStreamWriter::WriteAnnexB(std::span<const std::uint8_t> payload) {
    // The splitter sends the parameter sets with its first start-code sample; the sequence
    // header goes first only when that sample does not begin with them already.
    const std::span<const std::uint8_t> sets(plan.parameterSets);
    // The size test must come first, since std::equal would otherwise read past a short payload.
    // Empty sets count as sent, so nothing is written for them.
    const bool setsSent =
        payload.size() >= sets.size() && std::equal(sets.begin(), sets.end(), payload.begin());
    if (setsDue && !setsSent && !file.Write(sets)) {
        return false;
    }
    setsDue = false;
    return file.Write(payload);
}

bool ElementaryStreamWriter::WriteConvertedAnnexB(std::span<const std::uint8_t> payload) {
    const std::optional<std::vector<std::uint8_t>> units =
        StartCodeForm(payload, plan.nalLengthSize);
    if (!units) {
        failure = "a sample of " + std::to_string(payload.size()) +
                  " bytes has NAL unit lengths that run past its end";
        return false;
    }
    // Goes on in start-code form, so the comparison with the parameter sets works as for samples
    // that arrive that way.
    return WriteAnnexB(*units);
}

bool ElementaryStreamWriter::WriteAdts(std::span<const std::uint8_t> payload) {
    // The 13-bit length includes the 7 header bytes, so a frame may hold at most 8191 - 7 = 8184
    // bytes.
    const auto header = AdtsHeader(plan.aac, payload.size());
    if (!header) {
        failure =
            "an AAC frame of " + std::to_string(payload.size()) + " bytes is too long for ADTS";
        return false;
    }
    return file.Write(*header) && file.Write(payload);
}

void ElementaryStreamWriter::ChangeFormat(const CMediaType& type) {
    const bool converted = plan.kind == StreamKind::kAnnexB && plan.nalLengthSize != 0;
    if (plan.kind != StreamKind::kAdts && !converted) {
        return;
    }
    StreamPlan changed = PlanStream(type, !converted);
    // The plan's kind never changes here, as the file's form is already fixed. For a converted
    // stream, a type that no longer yields length-prefixed units leaves the old sets in use.
    if (changed.kind == StreamKind::kAdts) {
        plan.aac = changed.aac;
    } else if (converted && changed.kind == StreamKind::kAnnexB && changed.nalLengthSize != 0) {
        plan.parameterSets = std::move(changed.parameterSets);
        plan.nalLengthSize = changed.nalLengthSize;
        // Makes WriteAnnexB put the new sets before the next sample, unless that sample begins
        // with them.
        setsDue = true;
    }
}

void ElementaryStreamWriter::Sample(std::span<const std::uint8_t> payload,
                                    std::optional<REFERENCE_TIME> start) {
    if (failed) {
        return;
    }
    bool written = false;
    switch (plan.kind) {
    case StreamKind::kAnnexB:
        written = plan.nalLengthSize != 0 ? WriteConvertedAnnexB(payload) : WriteAnnexB(payload);
        break;
    case StreamKind::kIvf:
        written = ivf->Frame(payload, start, failure);
        break;
    case StreamKind::kOgg:
        written = ogg->Packet(payload, failure);
        break;
    case StreamKind::kAdts:
        written = WriteAdts(payload);
        break;
    case StreamKind::kFlv:
        written = WriteFlvTag(payload, start);
        break;
    case StreamKind::kAsIs:
    case StreamKind::kWav:
    case StreamKind::kRaw:
        written = file.Write(payload);
        break;
    }
    failed = !written;
    // The sample that fails is still counted, later ones are not. Bytes are those received,
    // without added headers or start codes.
    ++samples;
    payloadBytes += payload.size();
}

bool ElementaryStreamWriter::Finish(std::string& reason) {
    if (!failed && ivf) {
        failed = !ivf->Finish();
    }
    if (!failed && ogg) {
        failed = !ogg->Finish();
    }
    if (!failed && plan.kind == StreamKind::kWav) {
        // Taken before the padding is written, so the header gives the true length: 1001 data
        // bytes are followed by one pad byte but recorded as 1001.
        const std::uint64_t dataBytes = file.Size() - kWavHeaderSize;
        const auto header = WavHeader(plan.pcm, dataBytes);
        const std::uint8_t pad[1] = {0};
        if (!header) {
            failure = "too much PCM data for a WAVE file";
            failed = true;
        } else {
            failed =
                !(file.Write(std::span(pad, WavPadding(dataBytes))) && file.WriteAt(0, *header));
        }
    }
    // A failed write is the file's to report, with the system's reason, when it is committed.
    if (failed && !failure.empty()) {
        reason = failure;
        return false;
    }
    return true;
}
