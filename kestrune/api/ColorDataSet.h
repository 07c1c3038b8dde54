#pragma once

#include <cstdint>

namespace ZariRarPrivate {

// Per camera family and processing version: white-balance gains and camera
// matrices over colour temperature, each table in ascending temperature and
// ended by a row whose temperature is 0 or less.
struct ColorDataSet {
    // Temperature in kelvin, gain red, green, blue, tint slope.
    const double (*gainTable)[5];
    double firstGainTemperature;
    double lastGainTemperature;
    uint32_t gainRows;
    // Temperature, then a 3x3 matrix row by row.
    const double (*matrixTable)[10];
    double firstMatrixTemperature;
    double lastMatrixTemperature;
    uint32_t matrixRows;
    // 0 no tint; 1 gains normalised to green = 1; 2 the smallest gain is 1.
    uint32_t tintMode;
};

extern const ColorDataSet colorDataTorvaV1;
extern const ColorDataSet colorDataTorvaV3;
extern const ColorDataSet colorDataQ50Q51;
extern const ColorDataSet colorDataQ50Q51Alt;

}  // namespace ZariRarPrivate
