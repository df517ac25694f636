// Streams that Debian's FFmpeg encoders make, run through one extract writer into a file
// and judged by what FFmpeg decodes that file to.
#pragma once

#include "platform/baseclasses/media_type.h"
#include "tests/tools/support/source_stream.h"
#include "tools/extract/stream_plan.h"

#include <filesystem>
#include <string>
#include <vector>

// The packet's presentation time in the writers' unit.
REFERENCE_TIME StartOf(const SourcePacket& packet);

// FFmpeg's arguments for one second of a test picture (176x144, 25 frames) or of a 440 Hz
// tone at 48 kHz, then `codec` (the encoder, its options and the output format).
std::vector<std::string> VideoRecipe(const std::vector<std::string>& codec);
std::vector<std::string> AudioRecipe(const std::vector<std::string>& codec);

// The samples through an ElementaryStreamWriter of `plan` into `path`; false with the
// reason (added to the test's failure) when the writer or the file refuses.
bool WriteExtracted(const StreamPlan& plan, const std::vector<SourcePacket>& packets,
                    const std::filesystem::path& path, std::string& reason);

// The frames FFmpeg decodes `written` to equal those of `source`'s stream ("v" or "a");
// with `lastMayDiffer`, but for the last frame's content (Ogg Opus keeps no end trimming, so
// its last packet decodes whole).
void ExpectSameFrames(const std::filesystem::path& source, const std::filesystem::path& written,
                      const char* stream, bool lastMayDiffer = false);
