// The FLV file header read from its bytes: what the splitter and the host's time line both
// take for the header of a file, the first one and the next one of files joined with cat.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

// Where the first record of the file whose header `header` holds begins, counted from the
// header: its DataOffset, or the header's own size for a DataOffset inside it (which would
// lead backwards). Nothing when the bytes are not an FLV header of version 1 or too few.
[[nodiscard]] std::optional<std::uint32_t>
FlvFirstRecordOffset(std::span<const std::uint8_t> header);
