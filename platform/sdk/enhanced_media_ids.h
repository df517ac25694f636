// Published identifiers and layouts of the newer codecs, under names of our own so that they
// sit beside the system headers' on Windows: the FOURCC-family subtypes of AV1, VP9, VP8 and
// VVC, the Opus and FLAC format tags, the Dolby subtypes, and WAVEFORMATEXTENSIBLE.
#pragma once

#include "platform/sdk/formats.h"
#include "platform/sdk/guid.h"

// Media Foundation's MFVideoFormat_AV1, _VP90, _VP80; VVC in the same form ("VVC1", as
// "AVC1" and "HVC1" name the length-prefixed forms of H.264 and HEVC).
inline constexpr GUID kSubtypeAv01 = FourccGuid(MakeFourcc('A', 'V', '0', '1'));
inline constexpr GUID kSubtypeVp90 = FourccGuid(MakeFourcc('V', 'P', '9', '0'));
inline constexpr GUID kSubtypeVp80 = FourccGuid(MakeFourcc('V', 'P', '8', '0'));
inline constexpr GUID kSubtypeVvc1 = FourccGuid(MakeFourcc('V', 'V', 'C', '1'));

constexpr WORD kWaveFormatOpus = 0x704F;
constexpr WORD kWaveFormatFlac = 0xF1AC;
// The format tag DirectShow AC-3 types carry with MEDIASUBTYPE_DOLBY_AC3.
constexpr WORD kWaveFormatDolbyAc3 = 0x2000;
constexpr WORD kWaveFormatExtensible = 0xFFFE;
inline constexpr GUID kSubtypeOpus = FourccGuid(kWaveFormatOpus);
inline constexpr GUID kSubtypeFlac = FourccGuid(kWaveFormatFlac);
// MEDIASUBTYPE_DOLBY_AC3 and MEDIASUBTYPE_DOLBY_DDPLUS (MFAudioFormat_Dolby_DDPlus).
inline constexpr GUID kSubtypeDolbyAc3 = {
    0xE06D802C, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
inline constexpr GUID kSubtypeDolbyDdPlus = {
    0xA7FB87AF, 0x2D02, 0x42FB, {0xA4, 0xD4, 0x05, 0xCD, 0x93, 0x84, 0x3B, 0xDD}};

// WAVEFORMATEXTENSIBLE: the WAVEFORMATEX (cbSize at least 22), valid bits, the speaker mask
// and the subformat GUID.
#pragma pack(push, 1)
struct WaveFormatExtensibleLayout {
    WAVEFORMATEX Format;
    WORD wValidBitsPerSample;
    DWORD dwChannelMask;
    GUID SubFormat;
};
#pragma pack(pop)
constexpr WORD kWaveFormatExtensibleExtra =
    sizeof(WaveFormatExtensibleLayout) - sizeof(WAVEFORMATEX);

static_assert(sizeof(GUID) == 16);
static_assert(sizeof(WaveFormatExtensibleLayout) == 40);
static_assert(offsetof(WaveFormatExtensibleLayout, dwChannelMask) == 20);
static_assert(offsetof(WaveFormatExtensibleLayout, SubFormat) == 24);
