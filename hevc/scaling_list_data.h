// scaling_list_data() of ITU-T H.265 7.3.4, read only to advance the bit position.
#pragma once

#include "hevc/bit_ring.h"

void SkipScalingListData(CBitRing& reader);
