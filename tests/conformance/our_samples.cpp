// Reading the rows of `flvsplit packets --format csv --hash` for the comparison.
#include "tests/conformance/our_samples.h"

#include "tests/tools/support/flvsplit_fixture.h"

#include <charconv>
#include <sstream>

namespace {

// Must match the first row exactly, so a renamed, added or reordered column fails the parse
// instead of filling the wrong fields.
constexpr const char* kHeader = "pin,start,stop,size,sync,discontinuity,preroll,md5";

// The order is that of kHeader, and the last name is the column count, 8, which ParseRow requires
// of every row.
enum Column { kPin, kStart, kStop, kSize, kSync, kDiscontinuity, kPreroll, kMd5, kColumns };

// getline reports no field after a final comma: "a,b," yields two columns, and the third is added
// by hand. Without it a row with an empty hash would be one column short.
std::vector<std::string> Split(const std::string& row) {
    std::vector<std::string> columns;
    std::istringstream in(row);
    for (std::string column; std::getline(in, column, ',');) {
        columns.push_back(column);
    }
    if (!row.empty() && row.back() == ',') {
        columns.emplace_back(); // an empty last column
    }
    return columns;
}

template <typename Integer>
bool ParseInteger(const std::string& text, Integer& value) {
    // The whole text must be a number in range. Empty text, "12x" and a value too large for the
    // type are all refused.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

bool ParseRow(const std::string& row, OurSample& sample) {
    const std::vector<std::string> c = Split(row);
    if (c.size() != kColumns) {
        return false;
    }
    sample.pin = c[kPin];
    // An empty start is valid and leaves the sample without a time; text that is not a number
    // makes the row unreadable.
    if (!c[kStart].empty()) {
        std::int64_t start = 0;
        if (!ParseInteger(c[kStart], start)) {
            return false;
        }
        sample.start = start;
    }
    sample.sync = c[kSync] == "1";
    sample.preroll = c[kPreroll] == "1";
    sample.md5 = c[kMd5];
    // Unlike the start, the size may not be empty. The stop and discontinuity columns are counted
    // but not kept.
    return ParseInteger(c[kSize], sample.size);
}

} // namespace

// A wrong header or an unreadable row records a test failure and returns an empty list, discarding
// rows already read, so callers never compare a partial list.
std::vector<OurSample> ParsePacketsCsv(const std::string& text) {
    const std::vector<std::string> rows = Lines(text);
    if (rows.empty() || rows.front() != kHeader) {
        ADD_FAILURE() << "not the packets CSV: " << text.substr(0, 200);
        return {};
    }
    std::vector<OurSample> samples;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        OurSample sample;
        if (!ParseRow(rows[i], sample)) {
            ADD_FAILURE() << "packets row not understood: " << rows[i];
            return {};
        }
        samples.push_back(std::move(sample));
    }
    return samples;
}

// Returns copies in their original order, or an empty list when the pin delivered nothing.
std::vector<OurSample> SamplesOf(const std::vector<OurSample>& samples, const std::string& pin) {
    std::vector<OurSample> of;
    for (const OurSample& s : samples) {
        if (s.pin == pin) {
            of.push_back(s);
        }
    }
    return of;
}
