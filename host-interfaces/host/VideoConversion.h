#pragma once

#include <cstdint>

#include "host/NorvoApi.h"

// Destination formats of qv_convert_image_from_qv: packed 4:2:2 Cb Y Cr Y with
// 8-bit samples (2 bytes a pixel) or 10-bit samples in 16-bit words (4 bytes a
// pixel), laid out as video-packing/VideoPacking.h describes.
constexpr int QV_CONVERT_CBYCRY_8 = 4;
constexpr int QV_CONVERT_CBYCRY_10 = 5;

// Conversion modes: the colour matrix and the range of the Y'CbCr samples.
//   1  BT.601, video range (Y 16-235, C 16-240 at 8 bits)
//   2  BT.709, video range
//   3  BT.601, full range (Y and C 0-255 at 8 bits, C centred on 128)
//   4  BT.709, full range
constexpr int QV_CONVERT_601_VIDEO = 1;
constexpr int QV_CONVERT_709_VIDEO = 2;
constexpr int QV_CONVERT_601_FULL = 3;
constexpr int QV_CONVERT_709_FULL = 4;

// Converts a host image (width x height, depth interleaved 16-bit samples a
// pixel: R G B first, or one grey sample; row 0 at the bottom unless flags has
// 0x800) into destination, top line first. Answers 0 on success, -1 for
// arguments it cannot convert (nothing is written then).
NORVO_API int qv_convert_image_from_qv(int width, int height, int reserved, int format, int mode,
                                       void* destination, unsigned flags, int depth,
                                       const uint16_t* pixels);
