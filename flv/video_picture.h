// The picture an AVC or HEVC sequence parameter set describes, and how it and the file's
// metadata fill the VIDEOINFOHEADER2 part of an MPEG2VIDEOINFO.
#pragma once

#include "flv/metadata.h"
#include "platform/sdk/formats.h"

#include <cstdint>

struct CodedPicture {
    // The size decoders allocate by, 0 x 0 when the parameter set gave none.
    std::uint32_t codedWidth = 0;
    std::uint32_t codedHeight = 0;
    // What is displayed: the coded picture less its cropping.
    std::uint32_t displayWidth = 0;
    std::uint32_t displayHeight = 0;
    // The coded size is a multiple of these (macroblock or minimum coding block).
    std::uint32_t unitWidth = 16;
    std::uint32_t unitHeight = 16;
    std::uint32_t sarWidth = 1;
    std::uint32_t sarHeight = 1;
    // Frames per second from the stream's timing information; 0 when it has none.
    double frameRate = 0.0;
};

// True when the metadata size is one this picture can have: each non-zero value at most the
// displayed size and within the last unit of the coded size. Encoders round the displayed
// size up to whole units, so this holds for the display size a muxer writes (1080 over a
// coded 1088) and fails for the nonsense some injectors write.
[[nodiscard]] bool MetadataSizeFits(const CodedPicture& picture,
                                    const FilterMetadataValues& metadata);

// The frame rate to use: the metadata's when it is above 1 and the stream's timing is absent
// or agrees with it to within 1%, else the stream's, else `fallback` (0 for none).
[[nodiscard]] double ChooseFrameRate(const CodedPicture& picture,
                                     const FilterMetadataValues& metadata, double fallback);

// The frame duration of a rate, truncated to a 32-bit count of 100-ns units; 0 for no rate.
[[nodiscard]] REFERENCE_TIME FrameDuration(double frameRate);

// bmiHeader at the coded size; rcSource and rcTarget at the displayed one (the metadata's when
// it fits); the picture aspect ratio from the displayed size times the sample aspect ratio,
// reduced; AvgTimePerFrame from ChooseFrameRate. A picture without a coded size takes the
// metadata size for the bitmap and leaves the rectangles and the aspect ratio 0.
void FillPicture(VIDEOINFOHEADER2& header, const CodedPicture& picture,
                 const FilterMetadataValues& metadata, double fallbackRate);
