// What the Ogg encapsulation of Opus needs to know of its packets and setup data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

// Opus always counts time at 48 kHz (RFC 7845 4).
constexpr std::uint32_t kOpusGranuleRate = 48000;

// The samples at 48 kHz a packet decodes to, from its TOC byte and, for code 3, its frame
// count byte (RFC 6716 3.1, 3.2.5); nothing for an empty packet, a code 3 packet without its
// count or with none, and one longer than the 120 ms a packet may hold.
[[nodiscard]] std::optional<std::uint32_t> OpusPacketSamples(std::span<const std::uint8_t> packet);

// Whether the bytes are an identification header (RFC 7845 5.1) as a reader checks it: the
// magic, a version of major 0, one or more channels (at most 2 for mapping family 0), and the
// channel mapping table that other families carry. Its pre-skip goes into the file with it.
bool IsOpusHead(std::span<const std::uint8_t> head);
