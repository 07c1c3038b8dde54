#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "nodes/bayer/engines/DebayerPlane.h"

namespace zok_test {

// A mosaic and three output planes with padded rows, so that a stride error
// shows.
class Planes {
public:
    Planes(uint32_t width, uint32_t height, uint32_t extra_bytes = 6)
        : width_(width), height_(height) {
        const uint32_t stride = 2 * width + extra_bytes;
        for (int i = 0; i < 4; ++i) {
            storage_[i].assign(static_cast<size_t>(stride / 2 + 1) * height + 1, 0xBEEF);
            DebayerPlane& p = plane(i);
            p.data = storage_[i].data();
            p.width = width;
            p.height = height;
            p.extra = extra_bytes;
            p.stride = stride;
        }
    }

    void fill(const std::function<uint16_t(uint32_t, uint32_t)>& value) {
        for (uint32_t r = 0; r < height_; ++r) {
            for (uint32_t c = 0; c < width_; ++c) {
                bayer.at(r, c) = value(r, c);
            }
        }
    }

    DebayerPlane& plane(int i) { return i == 0 ? bayer : i == 1 ? red : i == 2 ? green : blue; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }

    // The three output planes, row by row, as one list.
    std::vector<uint16_t> output() const {
        std::vector<uint16_t> all;
        for (const DebayerPlane* p : {&red, &green, &blue}) {
            for (uint32_t r = 0; r < height_; ++r) {
                for (uint32_t c = 0; c < width_; ++c) {
                    all.push_back(p->at(r, c));
                }
            }
        }
        return all;
    }

    DebayerPlane bayer, red, green, blue;

private:
    uint32_t width_, height_;
    std::vector<uint16_t> storage_[4];
};

inline bool red_site(uint32_t r, uint32_t c) {
    return r % 2 == 0 && c % 2 == 1;
}
inline bool blue_site(uint32_t r, uint32_t c) {
    return r % 2 == 1 && c % 2 == 0;
}

}  // namespace zok_test
