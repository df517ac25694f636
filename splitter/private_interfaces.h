// The filter's private control interfaces and the one graph event it sends.
//
// The filter object implements all three; hosts that know them obtain them with
// QueryInterface on the filter. Their methods only store settings.
#pragma once

#include "platform/sdk/unknown.h"
#include "platform/sdk/wintypes.h"

// Arms the one-shot keyframe seek: non-zero `value` makes the next seek start its segment
// at a video keyframe near the target.
struct IVTSeekingProperty : IUnknown {
    STDMETHOD(SetSeekingProperty)(LONG value) PURE;

protected:
    ~IVTSeekingProperty() = default;
};

// Numbered settings; see the setting identifiers below.
struct IVTFLVBackdoor : IUnknown {
    STDMETHOD(SetParameter)(LONG id, LONG* value) PURE;

protected:
    ~IVTFLVBackdoor() = default;
};

// Thumbnail mode: only video, from the first keyframe on. Changed only while stopped.
struct ISnapThumb : IUnknown {
    STDMETHOD(SetThumbnailMode)(BYTE enable) PURE;
    STDMETHOD(SetThumbnailOption)(BYTE enable) PURE;
    STDMETHOD_(void, Reserved)() PURE;

protected:
    ~ISnapThumb() = default;
};

inline constexpr IID IID_IVTSeekingProperty = {
    0xA3D7F190, 0x5B2C, 0x4E68, {0x8C, 0x4F, 0x12, 0xB9, 0xE0, 0x7D, 0x63, 0xA5}};
inline constexpr IID IID_IVTFLVBackdoor = {
    0x2F8C6E14, 0xD9A3, 0x47B5, {0xB0, 0x6E, 0x5C, 0x31, 0xA8, 0xF9, 0xD2, 0x72}};
inline constexpr IID IID_ISnapThumb = {
    0xE5094B3D, 0x7A16, 0x4C2F, {0x9D, 0x87, 0xB6, 0xF0, 0x2A, 0x41, 0xC9, 0xE8}};

// IVTFLVBackdoor::SetParameter identifiers.
enum BackdoorParameter : LONG {
    kBackdoorAvcAnnexB = 1,  // H.264 delivered in start-code form
    kBackdoorHevcAnnexB = 2, // HEVC delivered in start-code form
    // Forward jumps of the tag time beyond this many ms are repaired (0, the default: kept);
    // read when the input pin connects.
    kBackdoorForwardJumpRepairMs = 3,
    // The flow control's time bound in milliseconds (default 10,000): a stream whose queued
    // data spans more is not fed because another is dry, and a stream without a packet for
    // more file time than this is not dry. 0 turns both off; a negative value is refused
    // with E_INVALIDARG.
    kBackdoorQueueTimeBoundMs = 4,
};

// Sent once per segment in thumbnail mode when the first video keyframe is routed; the
// parameters are the low and the high 32 bits of that keyframe's offset from the segment
// start.
inline constexpr LONG kThumbnailKeyframeEvent = 0xA030;
