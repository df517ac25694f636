// OggOpusWriter: Opus packets as an Ogg Opus file (RFC 7845): the identification header
// on the first page, a comment header of our own on the second, then the audio pages, each
// ending a second of audio or a full segment table. Granule positions count the 48 kHz
// samples of the packets so far, from each packet's TOC byte; the OpusHead's pre-skip comes
// with it, so the decoder drops the same leading samples as the encoder meant.
#pragma once

#include "tools/extract/ogg_page_writer.h"

#include <span>
#include <string>
#include <vector>

class OggOpusWriter {
public:
    // Borrows `file`, which must outlive the writer. `opusHead` must pass IsOpusHead.
    OggOpusWriter(std::vector<std::uint8_t> opusHead, OutputFile& file)
        : head(std::move(opusHead)), pages(kSerial, file) {}

    [[nodiscard]] bool Start();
    // False with `failure` set for a packet whose duration its TOC does not give (nothing
    // could place the packets after it), or when the file fails.
    [[nodiscard]] bool Packet(std::span<const std::uint8_t> packet, std::string& failure);
    // The last page, marked as the end of the stream.
    [[nodiscard]] bool Finish();

private:
    static constexpr std::uint32_t kSerial = 0x4F505553; // any value: the file has one stream

    std::vector<std::uint8_t> head;
    OggPageWriter pages;
    std::int64_t granule = 0;
    std::int64_t pageStart = 0; // the granule where the page being filled began
};
