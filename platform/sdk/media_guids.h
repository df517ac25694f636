// Published media major types, subtypes and format types used by the filter.
#pragma once

#include "platform/sdk/guid.h"

#ifdef _WIN32
#include <uuids.h>
#else

// MakeFourcc puts the first character in the lowest byte, so 'vids' gives Data1 = 0x73646976 and
// the text form starts with {73646976-, the characters reversed.
inline constexpr GUID MEDIATYPE_Video = FourccGuid(MakeFourcc('v', 'i', 'd', 's'));
inline constexpr GUID MEDIATYPE_Audio = FourccGuid(MakeFourcc('a', 'u', 'd', 's'));
inline constexpr GUID MEDIATYPE_Text = FourccGuid(MakeFourcc('t', 'x', 't', 's'));
// Spelled out, yet it has the FOURCC family's tail: it equals FourccGuid(MakeFourcc('d', 'm', 'c',
// 's')).
inline constexpr GUID MEDIATYPE_ScriptCommand = {
    0x73636D64, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// Not of the FOURCC family. It differs from CLSID_AsyncReader below only in Data1.
inline constexpr GUID MEDIATYPE_Stream = {
    0xE436EB83, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

// For audio the wave format tag is itself Data1, so the number goes in directly without
// MakeFourcc.
inline constexpr GUID MEDIASUBTYPE_PCM = FourccGuid(0x00000001);

inline constexpr GUID FORMAT_None = {
    0x0F6417D6, 0xC318, 0x11D0, {0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr GUID FORMAT_VideoInfo = {
    0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
// One digit of Data1 separates this from FORMAT_VideoInfo, so compare whole GUIDs, never just the
// tail.
inline constexpr GUID FORMAT_WaveFormatEx = {
    0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr GUID FORMAT_VideoInfo2 = {
    0xF72A76A0, 0xEB0A, 0x11D0, {0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
inline constexpr GUID FORMAT_MPEG2Video = {
    0xE06D80E3, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};

inline constexpr GUID CLSID_AsyncReader = {
    0xE436EBB5, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

#endif // _WIN32

// Subtypes of the FOURCC family that the system headers do not all name.
inline constexpr GUID kSubtypeMp3 = FourccGuid(0x00000055);
inline constexpr GUID kSubtypeMpegAudio = FourccGuid(0x00000050);
inline constexpr GUID kSubtypeAac = FourccGuid(0x000000FF);
inline constexpr GUID kSubtypeALaw = FourccGuid(0x00000006);
inline constexpr GUID kSubtypeMuLaw = FourccGuid(0x00000007);
inline constexpr GUID kSubtypeSpeex = FourccGuid(0x0000A109);
// From here on the subtypes are built from characters again; 'ASWF' gives Data1 = 0x46575341.
inline constexpr GUID kSubtypeFlashAdpcm = FourccGuid(MakeFourcc('A', 'S', 'W', 'F'));
inline constexpr GUID kSubtypeNellymoser = FourccGuid(MakeFourcc('N', 'E', 'L', 'L'));
inline constexpr GUID kSubtypeFlv1 = FourccGuid(MakeFourcc('F', 'L', 'V', '1'));
inline constexpr GUID kSubtypeFlv4 = FourccGuid(MakeFourcc('F', 'L', 'V', '4'));
// Letter case matters, because GUIDs are compared byte by byte: 'avc1' would give a different
// subtype.
inline constexpr GUID kSubtypeAvc1 = FourccGuid(MakeFourcc('A', 'V', 'C', '1'));
inline constexpr GUID kSubtypeH264 = FourccGuid(MakeFourcc('H', '2', '6', '4'));
inline constexpr GUID kSubtypeHevc = FourccGuid(MakeFourcc('H', 'E', 'V', 'C'));
inline constexpr GUID kSubtypeHm91 = FourccGuid(MakeFourcc('H', 'M', '9', '1'));
// Distinct from kSubtypeHevc and kSubtypeHm91, so a test for one of the three does not match the
// others.
inline constexpr GUID kSubtypeHvc1 = FourccGuid(MakeFourcc('H', 'V', 'C', '1'));

// The FLV byte-stream subtype under MEDIATYPE_Stream; used only for registration.
inline constexpr GUID kSubtypeFlvStream = {
    0xF2FAC0F1, 0x3852, 0x4670, {0xAA, 0xC0, 0x90, 0x51, 0xD4, 0x00, 0xAC, 0x54}};
