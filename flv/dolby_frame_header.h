// The stream facts of an AC-3 or E-AC-3 syncframe header: AC-3 syncinfo() and bsi()
// (ATSC A/52 5.3.1, 5.3.2), E-AC-3 syncinfo() and bsi() (A/52 Annex E, E.1.2).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

struct DolbyFrameInfo {
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0; // full-bandwidth channels and the LFE channel
    std::uint32_t bitRate = 0;  // bits per second
    bool enhanced = false;      // E-AC-3 (bsid 11 to 16)
};

// The first syncframe's header at the start of `frame`; none when it does not start with
// the sync word, its codes are reserved, or it is cut short.
std::optional<DolbyFrameInfo> ReadDolbyFrameHeader(std::span<const std::uint8_t> frame);
