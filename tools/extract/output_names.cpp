/*
 * Turns pin names into file name labels, one for each pin in the same order: Label reduces a name
 * by itself, then StreamFileLabels numbers the repeats.
 */
#include "tools/extract/output_names.h"

#include <set>

namespace {

bool IsAsciiAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::string Label(const std::string& pinName) {
    std::string label;
    bool gap = false;
    for (char c : pinName) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (!IsAsciiAlphanumeric(c)) {
            gap = true;
            continue;
        }
        // A gap is written only before a further character, so leading and trailing ones vanish:
        // "(My Mix!)" gives "my-mix".
        if (gap && !label.empty()) {
            label += '-';
        }
        gap = false;
        label += c;
    }
    return label.empty() ? "stream" : label;
}

} // namespace

std::vector<std::string> StreamFileLabels(const std::vector<std::string>& pinNames) {
    std::vector<std::string> labels;
    std::set<std::string> taken;
    for (const std::string& name : pinNames) {
        const std::string base = Label(name);
        std::string label = base;
        // Each try takes a number no label before it has; the loop ends by the count.
        for (std::size_t n = 2; taken.count(label) != 0; ++n) {
            label = base + "-" + std::to_string(n);
        }
        taken.insert(label);
        labels.push_back(label);
    }
    return labels;
}
