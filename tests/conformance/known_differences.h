// Where our samples and FFmpeg's packets may differ, and why: the one list of them. The
// comparisons apply an entry only to the file and stream it names and fail on every other
// difference; an entry whose difference does not show fails as well.
#pragma once

#include <span>
#include <string_view>

enum class Difference {
    // The filter offers no pin for the stream: FFmpeg lists packets that we do not deliver.
    kStreamRejected,
    // FFmpeg does not know the codec in FLV and hands out each tag's data after its first
    // byte: 4 bytes more per packet, and the sequence header as a packet of its own.
    kPeerKeepsNalHeader,
    // A seek without a keyframe index may start the audio at the last audio tag at or
    // before the target when that tag precedes the keyframe.
    kScanSeekStartsAtEarlierAudio,
    // The elementary stream is cut into other packets, so the decoded audio is compared as
    // a whole instead of frame by frame.
    kAudioRepacketised,
    // Start-code output does not apply: the samples stay length-prefixed.
    kNoStartCodeOutput,
    // The first sample after a start carries the stored parameter sets in front of FFmpeg's
    // first packet.
    kParameterSetsFirst,
};

struct KnownDifference {
    std::string_view file;   // a corpus file
    std::string_view stream; // "video" or "audio"; empty for the file as a whole
    Difference kind;
    std::string_view reason;
};

std::span<const KnownDifference> KnownDifferences();
bool HasDifference(std::string_view file, std::string_view stream, Difference kind);
