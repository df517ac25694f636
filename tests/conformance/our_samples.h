// What flvsplit reports: the rows of `flvsplit packets --format csv --hash`, one per sample
// in arrival order across the pins.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct OurSample {
    std::string pin;
    std::optional<std::int64_t> start; // 100-ns units from the segment start; none: no time
    std::uint64_t size = 0;
    bool sync = false;
    bool preroll = false;
    std::string md5;
};

// The rows of the CSV `text` (header first); fails the test on a row it cannot read.
std::vector<OurSample> ParsePacketsCsv(const std::string& text);

// The samples of one pin, in arrival order.
std::vector<OurSample> SamplesOf(const std::vector<OurSample>& samples, const std::string& pin);
