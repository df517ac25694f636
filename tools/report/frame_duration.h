// The duration of one sample that nothing after it on its pin bounds (the last one, or one
// the log cannot hold back any longer): the frame duration of a video type, the frame length
// of an audio codec over its rate. Samples themselves carry stop = start + 1, so the host
// works durations out for what it prints.
#pragma once

#include "tools/report/media_type_description.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// Nothing when the type does not say (a codec of variable frame length, no rate).
std::optional<std::int64_t> NominalDuration(const MediaTypeDescription& type,
                                            std::size_t payloadSize);
