#pragma once

#include <cstdint>

#include "SarthIP/img.h"
#include "core/ErrorValue.h"

// The 12-bit NearestRel demosaic, in place on a three-plane image whose planes
// all hold the GRBG mosaic. Directional greens and the red/blue estimates are
// limited to 0..limit: 4095 for 12-bit samples, 65535 for samples scaled to
// 16 bits. A missing plane throws "color %d does not exist".
constexpr int32_t kNearestRel12bitOrigLimit = 4095;

ErrorValue DebayerNearestRel12bitOrig(Brovik::img<unsigned short>& image, int threshold,
                                      int32_t limit = kNearestRel12bitOrigLimit);

// Its steps.
void GreenNearestRel12bitOrig(Brovik::img<unsigned short>& image, int threshold,
                              int32_t limit = kNearestRel12bitOrigLimit);
void GreenBorder12bitOrig(Brovik::img<unsigned short>& image);
void GreenRowFill12bitOrig(Brovik::img<unsigned short>& image, int32_t row);
void RedBlueRatio12bitOrig(Brovik::img<unsigned short>& image,
                           int32_t limit = kNearestRel12bitOrigLimit);
