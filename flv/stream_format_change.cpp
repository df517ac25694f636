// Mid-stream sequence headers: a new decoder configuration becomes a new media type for the
// next sample of its pin, when downstream accepts it.
#include "flv/stream_format_change.h"

#include "flv/audio_media_type.h"
#include "flv/flv_format.h"
#include "flv/flv_splitter.h"
#include "flv/video_media_type.h"
#include "platform/sdk/formats.h"
#include "platform/sdk/media_guids.h"
#include "splitter/base_splitter_output_pin.h"
#include "trace/trace.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <span>

namespace {

constexpr std::size_t kMpeg2VideoFixedSize = offsetof(MPEG2VIDEOINFO, dwSequenceHeader);

std::span<const BYTE> FormatBytes(const CMediaType& type) {
    return {type.Format(), type.Format() ? type.FormatLength() : 0};
}

bool SameSequenceHeader(std::span<const BYTE> a, std::span<const BYTE> b) {
    MPEG2VIDEOINFO infoA{};
    MPEG2VIDEOINFO infoB{};
    std::memcpy(&infoA, a.data(), kMpeg2VideoFixedSize);
    std::memcpy(&infoB, b.data(), kMpeg2VideoFixedSize);
    const auto headerA = a.subspan(kMpeg2VideoFixedSize);
    const auto headerB = b.subspan(kMpeg2VideoFixedSize);
    const auto sizeA = std::min<std::size_t>(infoA.cbSequenceHeader, headerA.size());
    const auto sizeB = std::min<std::size_t>(infoB.cbSequenceHeader, headerB.size());
    return infoA.dwFlags == infoB.dwFlags && infoA.hdr.dwControlFlags == infoB.hdr.dwControlFlags &&
           std::ranges::equal(headerA.first(sizeA), headerB.first(sizeB));
}

} // namespace

bool SameDecoderConfiguration(const CMediaType& a, const CMediaType& b) {
    if (*a.Type() != *b.Type() || *a.Subtype() != *b.Subtype() ||
        *a.FormatType() != *b.FormatType()) {
        return false;
    }
    const auto bytesA = FormatBytes(a);
    const auto bytesB = FormatBytes(b);
    if (*a.FormatType() == FORMAT_MPEG2Video && bytesA.size() >= kMpeg2VideoFixedSize &&
        bytesB.size() >= kMpeg2VideoFixedSize) {
        return SameSequenceHeader(bytesA, bytesB);
    }
    return std::ranges::equal(bytesA, bytesB);
}

CFLVSplitter::StreamFormat& CFLVSplitter::FormatOf(DWORD trackNumber) {
    return streamFormats[trackNumber];
}

bool CFLVSplitter::ChangeFormat(DWORD trackNumber, const CMediaType& type,
                                const NalStreamConfig& config, LONGLONG position) {
    CBaseSplitterOutputPin* pin = FindOutputPin(trackNumber);
    IPin* peer = pin ? pin->GetConnected() : nullptr;
    if (!peer || pin->OfferedTypes().empty()) {
        return false;
    }
    StreamFormat& format = FormatOf(trackNumber);
    if (!format.known) {
        format.current = pin->OfferedTypes().front();
        format.known = true;
    }
    if (SameDecoderConfiguration(format.current, type)) {
        return false;
    }
    if (position >= 0) {
        RememberFormat(format, position, type, config);
    }
    format.current = type;
    // A downstream that refuses keeps the samples as they were, in the old type.
    format.pending.reset();
    if (peer->QueryAccept(&type) == S_OK) {
        format.pending = std::make_unique<CMediaType>(type);
    }
    VT_TRACE("track %lu: new decoder configuration at byte %lld, %s downstream",
             static_cast<unsigned long>(trackNumber), static_cast<long long>(file->GetPos()),
             format.pending ? "accepted" : "refused");
    if (trackNumber == kFlvTagVideo) {
        nalLengthSize = config.nalLengthSize;
        // In start-code form the parameter sets go in-band before the next picture, also
        // for a downstream that refused the type.
        if (!config.parameterSets.empty()) {
            parameterSets = config.parameterSets;
            resendParameterSets = 1;
        }
    }
    return true;
}

void CFLVSplitter::RememberFormat(StreamFormat& format, LONGLONG position, const CMediaType& type,
                                  const NalStreamConfig& config) {
    auto& history = format.history;
    if (history.empty()) {
        // What discovery found holds before every header the loop met.
        history.push_back({-1, format.current, NalStreamConfig{nalLengthSize, parameterSets}});
    }
    const auto at = std::ranges::lower_bound(history, position, {}, &FormatChange::position);
    if (at == history.end() || at->position != position) {
        history.insert(at, FormatChange{position, type, config});
    }
}

void CFLVSplitter::RestoreFormatsAt(LONGLONG position) {
    for (auto& [track, format] : streamFormats) {
        const auto& history = format.history;
        // The last header before the position; one at it is read by the loop.
        const auto after = std::ranges::lower_bound(history, position, {}, &FormatChange::position);
        if (after != history.begin()) {
            const FormatChange& inEffect = *std::prev(after);
            try {
                static_cast<void>(ChangeFormat(track, inEffect.type, inEffect.config, -1));
            } catch (const std::bad_alloc&) {
                // the stream goes on with the configuration it has
            }
        }
    }
}

std::unique_ptr<CMediaType> CFLVSplitter::TakePendingType(DWORD trackNumber) {
    const auto it = streamFormats.find(trackNumber);
    return it == streamFormats.end() ? nullptr : std::move(it->second.pending);
}

LONGLONG CFLVSplitter::TagPosition() {
    return file->GetPos() - 1 - kFlvTagHeaderSize; // back over the sub-header byte
}

void CFLVSplitter::NoteVideoSequenceHeader(const FlvTag& tag, std::uint8_t codecId) {
    // The new parameter sets, not the metadata written for the first ones, give the size.
    const FilterMetadataValues metadata{frameRate, audioDataRate, videoDataRate, 0.0, 0.0};
    const LONGLONG position = TagPosition();
    NalStreamConfig config;
    CMediaType type;
    StreamVerdict verdict = StreamVerdict::kWantedAgain;
    try {
        if (codecId == kFlvCodecAvc) {
            verdict = BuildAvcMediaType(*file, tag.dataSize, metadata, avcAnnexB, config, type);
        } else {
            HevcStreamSetup setup;
            setup.annexB = hevcAnnexB;
            setup.probeResult = hevcProbeResult;
            verdict =
                BuildHevcMediaType(*file, tag.dataSize, codecId, metadata, setup, config, type);
        }
        if (verdict == StreamVerdict::kOffered) {
            static_cast<void>(ChangeFormat(kFlvTagVideo, type, config, position));
        }
    } catch (const std::bad_alloc&) {
        // the stream goes on with its configuration
    }
}

void CFLVSplitter::NoteAudioSequenceHeader(const FlvTag& tag, const FlvAudioTagHeader& header) {
    const LONGLONG position = TagPosition();
    std::vector<CMediaType> types;
    try {
        if (BuildAudioMediaTypes(*file, header, tag.dataSize, audioDataRate, types) ==
            StreamVerdict::kOffered) {
            static_cast<void>(ChangeFormat(kFlvTagAudio, types.front(), {}, position));
        }
    } catch (const std::bad_alloc&) {
        // the stream goes on with its configuration
    }
}
