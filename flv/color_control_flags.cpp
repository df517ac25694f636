/*
 * Maps H.273 colour codes to the DXVA extended colour fields and stores them in a finished media
 * type. Each code is looked up on its own, and a field without a match stays 0 beside the known
 * ones. The two AMCONTROL flags are added only when some field is set. ApplyColorInfo overwrites
 * the whole dwControlFlags, so colour that maps to nothing clears what was there.
 */
#include "flv/color_control_flags.h"

#include "platform/sdk/extended_color.h"
#include "platform/sdk/formats.h"
#include "platform/sdk/media_guids.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace {

// An H.273 code and the value it maps to.
using CodeMap = std::pair<unsigned, DWORD>;

// ITU-T H.273 8.1 (ColourPrimaries).
constexpr CodeMap kPrimaries[] = {
    {1, kDxvaPrimariesBt709},     {4, kDxvaPrimariesBt470SysM}, {5, kDxvaPrimariesBt470SysBg},
    {6, kDxvaPrimariesSmpte170m}, {7, kDxvaPrimariesSmpte240m}, {9, kDxvaPrimariesBt2020},
    {10, kDxvaPrimariesXyz},      {11, kDxvaPrimariesDciP3},    {22, kDxvaPrimariesEbu3213},
};
// H.273 8.2 (TransferCharacteristics); BT.601 (6) has the BT.709 curve.
constexpr CodeMap kTransfers[] = {
    {1, kDxvaTransfer709},    {4, kDxvaTransfer22},      {5, kDxvaTransfer28},
    {6, kDxvaTransfer709},    {7, kDxvaTransfer240m},    {8, kDxvaTransfer10},
    {9, kDxvaTransferLog100}, {10, kDxvaTransferLog316}, {13, kDxvaTransferSrgb},
    {14, kDxvaTransfer2020},  {15, kDxvaTransfer2020},   {16, kDxvaTransfer2084},
    {18, kDxvaTransferHlg},
};
// H.273 8.3 (MatrixCoefficients); BT.2020 non-constant luminance (9) by bit depth below.
constexpr CodeMap kMatrices[] = {
    {1, kDxvaMatrixBt709},
    {5, kDxvaMatrixBt601},
    {6, kDxvaMatrixBt601},
    {7, kDxvaMatrixSmpte240m},
};
constexpr unsigned kMatrixBt2020Ncl = 9;

// Gives 0 for an absent, unlisted or fractional code. Comparing as doubles avoids converting an
// arbitrary number to an integer, which is undefined when it is out of range.
DWORD Lookup(std::span<const CodeMap> map, const std::optional<double>& code) {
    if (!code) {
        return 0;
    }
    for (const auto& [from, to] : map) {
        if (*code == static_cast<double>(from)) {
            return to;
        }
    }
    return 0;
}

DWORD Matrix(const ColorInfo& color) {
    if (color.matrixCoefficients == static_cast<double>(kMatrixBt2020Ncl)) {
        // An absent bit depth compares unequal to 12 and so takes the 10-bit matrix.
        return color.bitDepth == 12.0 ? kDxvaMatrixBt2020_12 : kDxvaMatrixBt2020_10;
    }
    return Lookup(kMatrices, color.matrixCoefficients);
}

} // namespace

DWORD ColorControlFlags(const ColorInfo& color) {
    const DWORD fields =
        (Matrix(color) << kDxvaTransferMatrixShift) |
        (Lookup(kPrimaries, color.colorPrimaries) << kDxvaPrimariesShift) |
        (Lookup(kTransfers, color.transferCharacteristics) << kDxvaTransferFunctionShift);
    return fields == 0 ? 0 : fields | kAmControlUsed | kAmControlColorInfoPresent;
}

void ApplyColorInfo(CMediaType& type, const ColorInfo& color) {
    const bool info2 =
        *type.FormatType() == FORMAT_VideoInfo2 || *type.FormatType() == FORMAT_MPEG2Video;
    // The format GUID alone does not prove that the block is long enough for the write below. One
    // offset serves both formats because MPEG2VIDEOINFO begins with a VIDEOINFOHEADER2.
    if (!info2 || !type.Format() || type.FormatLength() < sizeof(VIDEOINFOHEADER2)) {
        return;
    }
    const DWORD flags = ColorControlFlags(color);
    std::memcpy(type.Format() + offsetof(VIDEOINFOHEADER2, dwControlFlags), &flags, sizeof(flags));
}
