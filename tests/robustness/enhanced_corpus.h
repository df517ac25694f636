// Enhanced FLV files of the hostile-file sweep: every multitrack form, ModEx chains and
// codec records, for the sweep to cut and corrupt.
#pragma once

#include "tests/support/byte_writer.h"

namespace robustness {

// hvc1 and av01 video (ManyTracksManyCodecs), Opus on two tracks (ManyTracks) with
// TimestampOffsetNano, AAC sent OBS-style (OneTrack), a MultichannelConfig, a command frame.
flvtest::Bytes EnhancedMultitrackFile();

} // namespace robustness
