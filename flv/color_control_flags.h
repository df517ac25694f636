// The colorInfo of an enhanced video track in its media type: the VIDEOINFOHEADER2 extended
// colour fields (dwControlFlags) of the VIDEOINFOHEADER2 and MPEG2VIDEOINFO blocks.
#pragma once

#include "flv/color_info.h"
#include "platform/baseclasses/media_type.h"

// AMCONTROL_USED | AMCONTROL_COLORINFO_PRESENT with the DXVA_ExtendedFormat matrix,
// primaries and transfer function of the H.273 code points that map onto them; 0 when none
// does. colorInfo carries no range, so the nominal range stays unknown.
DWORD ColorControlFlags(const ColorInfo& color);

// Sets dwControlFlags of the type's VIDEOINFOHEADER2 (alone or in an MPEG2VIDEOINFO); a type
// of another format is left as it is.
void ApplyColorInfo(CMediaType& type, const ColorInfo& color);
