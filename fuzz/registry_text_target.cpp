// The registry file's text: any bytes are parsed or refused, and whatever parses is written
// out again and must read back to the same content and the same text.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_targets.h"

#include "platform/registry/registry_text.h"

#include <string>
#include <string_view>

namespace {

bool SameTrees(const RegistryTree& a, const RegistryTree& b) {
    for (std::size_t i = 0; i < kRegistryRootCount; ++i) {
        const auto root = static_cast<RegistryRoot>(i);
        if (!SameContent(a.Root(root), b.Root(root))) {
            return false;
        }
    }
    return true;
}

} // namespace

int FuzzRegistryText(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RegistryTree tree;
    RegistryParseError error;
    if (!ParseRegistryText(text, tree, error)) {
        return 0;
    }
    const std::string written = FormatRegistryText(tree);
    RegistryTree reread;
    FuzzCheck(ParseRegistryText(written, reread, error), "a written registry reads back");
    FuzzCheck(SameTrees(tree, reread), "a written registry reads back to the same content");
    FuzzCheck(FormatRegistryText(reread) == written, "writing is stable");
    return 0;
}
