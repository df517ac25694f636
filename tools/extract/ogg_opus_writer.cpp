#include "tools/extract/ogg_opus_writer.h"

#include "tools/extract/opus_packet.h"

#include <string_view>

namespace {

constexpr std::string_view kVendor = "flvsplit";
constexpr std::size_t kPageSegmentsSoftLimit = 200; // leaves room for the next packet

// The comment header (RFC 7845 5.2): the vendor string and no comments.
std::vector<std::uint8_t> OpusTags() {
    std::vector<std::uint8_t> tags = {
        'O', 'p', 'u', 's', 'T', 'a', 'g', 's', static_cast<std::uint8_t>(kVendor.size()), 0, 0, 0};
    tags.insert(tags.end(), kVendor.begin(), kVendor.end());
    tags.insert(tags.end(), {0, 0, 0, 0});
    return tags;
}

} // namespace

bool OggOpusWriter::Start() {
    // Each header packet ends its page, and audio begins on a page of its own.
    return pages.Add(head, 0) && pages.Flush() && pages.Add(OpusTags(), 0) && pages.Flush();
}

bool OggOpusWriter::Packet(std::span<const std::uint8_t> packet, std::string& failure) {
    const std::optional<std::uint32_t> samples = OpusPacketSamples(packet);
    if (!samples) {
        failure = "an Opus packet of " + std::to_string(packet.size()) +
                  " bytes does not say its duration";
        return false;
    }
    granule += *samples;
    if (!pages.Add(packet, granule)) {
        return false;
    }
    if (granule - pageStart < kOpusGranuleRate &&
        pages.PendingSegments() < kPageSegmentsSoftLimit) {
        return true;
    }
    pageStart = granule;
    return pages.Flush();
}

bool OggOpusWriter::Finish() {
    return pages.Flush(true);
}
