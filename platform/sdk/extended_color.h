// The extended colour fields of VIDEOINFOHEADER2::dwControlFlags, under names of our own so
// that they sit beside the system headers' on Windows: the AMCONTROL flags (dvdmedia.h) and
// the DXVA_ExtendedFormat bit fields above the low byte (dxva.h), with the values of
// DXVA_NominalRange, DXVA_VideoTransferMatrix, DXVA_VideoPrimaries and
// DXVA_VideoTransferFunction and the Media Foundation values that extend them
// (MFVideoTransferMatrix, MFVideoPrimaries, MFVideoTransferFunction, mfobjects.h).
#pragma once

#include "platform/sdk/wintypes.h"

constexpr DWORD kAmControlUsed = 0x00000001;             // AMCONTROL_USED
constexpr DWORD kAmControlColorInfoPresent = 0x00000080; // AMCONTROL_COLORINFO_PRESENT

// DXVA_ExtendedFormat: SampleFormat 8 bits (the AMCONTROL flags' byte), chroma subsampling 4,
// nominal range 3, transfer matrix 3, lighting 4, primaries 5, transfer function 5.
constexpr unsigned kDxvaNominalRangeShift = 12;
constexpr unsigned kDxvaTransferMatrixShift = 15;
constexpr unsigned kDxvaPrimariesShift = 22;
constexpr unsigned kDxvaTransferFunctionShift = 27;

enum DxvaTransferMatrix : DWORD {
    kDxvaMatrixBt709 = 1,
    kDxvaMatrixBt601 = 2,
    kDxvaMatrixSmpte240m = 3,
    kDxvaMatrixBt2020_10 = 4, // MFVideoTransferMatrix_BT2020_10
    kDxvaMatrixBt2020_12 = 5, // MFVideoTransferMatrix_BT2020_12
};

enum DxvaPrimaries : DWORD {
    kDxvaPrimariesBt709 = 2,
    kDxvaPrimariesBt470SysM = 3,
    kDxvaPrimariesBt470SysBg = 4,
    kDxvaPrimariesSmpte170m = 5,
    kDxvaPrimariesSmpte240m = 6,
    kDxvaPrimariesEbu3213 = 7,
    kDxvaPrimariesBt2020 = 9, // MFVideoPrimaries_BT2020
    kDxvaPrimariesXyz = 10,   // MFVideoPrimaries_XYZ
    kDxvaPrimariesDciP3 = 11, // MFVideoPrimaries_DCI_P3
};

enum DxvaTransferFunction : DWORD {
    kDxvaTransfer10 = 1, // linear
    kDxvaTransfer22 = 4,
    kDxvaTransfer709 = 5,
    kDxvaTransfer240m = 6,
    kDxvaTransferSrgb = 7,
    kDxvaTransfer28 = 8,
    kDxvaTransferLog100 = 9,  // MFVideoTransFunc_Log_100
    kDxvaTransferLog316 = 10, // MFVideoTransFunc_Log_316
    kDxvaTransfer2020 = 13,   // MFVideoTransFunc_2020
    kDxvaTransfer2084 = 15,   // MFVideoTransFunc_2084
    kDxvaTransferHlg = 16,    // MFVideoTransFunc_HLG
};
