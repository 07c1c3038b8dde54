#pragma once

#include <cstdint>
#include <vector>

#include "api/RgbImageData.h"

namespace kestrune_test {

// The image's samples, channel by channel, row by row.
inline std::vector<uint16_t> samplesOf(const ZariRar::RgbImageData& rgb) {
    std::vector<uint16_t> all;
    for (int c = 0; c < 3; ++c) {
        for (int row = 0; row < rgb.height(); ++row) {
            for (int column = 0; column < rgb.width(); ++column) {
                all.push_back(rgb.channelData(c).pix(row, column));
            }
        }
    }
    return all;
}

}  // namespace kestrune_test
