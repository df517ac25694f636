// Enhanced FLV files of the hostile-file sweep: every multitrack form, ModEx chains and
// codec records, for the sweep to cut and corrupt.
#pragma once

#include "tests/support/byte_writer.h"

namespace robustness {

// hvc1 and av01 video (ManyTracksManyCodecs), Opus on two tracks (ManyTracks) with
// TimestampOffsetNano, AAC sent OBS-style (OneTrack), a MultichannelConfig, a command frame.
flvtest::Bytes EnhancedMultitrackFile();
// An av01 + Opus file, OBS-style with a second audio track, its info maps and colorInfo,
// among whose good messages stand the hostile bodies the walk refuses: ModEx sizes past the
// tag (65,536 bytes claimed), cut escapes, FourCCs and track headers; tracks past the tag;
// nested and unknown multitrack types; reserved packet and frame types; a FourCC that
// changes on one track; colorInfo and track info maps of the wrong shapes.
flvtest::Bytes EnhancedHostileFile();

} // namespace robustness
