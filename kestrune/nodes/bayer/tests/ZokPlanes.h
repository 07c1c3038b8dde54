/*
 * Builds the test images shared by the ZOK engine tests. Planes owns four sample buffers behind
 * the DebayerPlane views bayer, red, green and blue; each has padded rows and is filled with
 * 0xBEEF, so a stride error or an unwritten sample shows. A test fills the mosaic with fill, hands
 * the views to an engine's init and compares output, which lists the three colour planes row by
 * row without padding. red_site and blue_site fix the GRBG layout the tests reason with, and
 * methods() lists the seven engine set-ups, each answering nullptr when init refuses.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "nodes/bayer/engines/DebayerPlane.h"
#include "nodes/bayer/engines/zok_hw.h"
#include "nodes/bayer/engines/zok_lowmem.h"
#include "nodes/bayer/engines/zok_mix_lowmem.h"
#include "nodes/bayer/engines/zok_sharp.h"

namespace zok_test {

// A mosaic and three output planes with padded rows, so that a stride error
// shows.
class Planes {
public:
    // The stride counts bytes, two per sample plus the padding. Width 8 with the default 6 gives
    // 22 bytes, and each buffer then holds (11 + 1) x height + 1 samples, so the last row and its
    // padding fit.
    Planes(uint32_t width, uint32_t height, uint32_t extra_bytes = 6)
        : width_(width), height_(height) {
        const uint32_t stride = 2 * width + extra_bytes;
        for (int i = 0; i < 4; ++i) {
            storage_[i].assign(static_cast<size_t>(stride / 2 + 1) * height + 1, 0xBEEF);
            // Index 0 is the mosaic and 1 to 3 are red, green and blue, as plane() maps them.
            DebayerPlane& p = plane(i);
            p.data = storage_[i].data();
            p.width = width;
            p.height = height;
            p.extra = extra_bytes;
            p.stride = stride;
        }
    }

    // Writes only the mosaic, at the size given to the constructor; the colour planes keep the
    // 0xBEEF fill until an engine writes them.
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
        // Padding samples are never read, so only the width x height samples of each plane are
        // compared.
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
    // Kept apart from the plane fields, so a test that changes a view's width or height still
    // fills and reads the original size.
    uint32_t width_, height_;
    std::vector<uint16_t> storage_[4];
};

// Row 0 runs green, red, green, red and row 1 runs blue, green, blue, green; sites that are
// neither red nor blue are green.
inline bool red_site(uint32_t r, uint32_t c) {
    return r % 2 == 0 && c % 2 == 1;
}
inline bool blue_site(uint32_t r, uint32_t c) {
    return r % 2 == 1 && c % 2 == 0;
}

// The seven set-ups of the ZOK debayer methods, as the debayering node makes
// them. make answers nullptr when init refuses.
struct Method {
    const char* name;
    // Builds an engine on the given planes with the threshold, or answers nullptr when init
    // refuses.
    std::unique_ptr<debayer> (*make)(Planes& planes, uint32_t threshold);
};

// Passes 0, internal, 0 and 16 after the planes, in the order the set_domains tests use for input
// domain, internal domain, output domain and bit depth. variant is written both before and after
// init, so the engine comes back with the requested variant whatever init leaves there.
template <class Engine>
std::unique_ptr<debayer> lowmem_setup(Planes& p, uint32_t threshold, uint8_t internal,
                                      uint8_t variant) {
    auto engine = std::make_unique<Engine>();
    engine->variant = variant;
    if (!engine->init(&p.bayer, &p.red, &p.green, &p.blue, 0, internal, 0, 16, threshold)) {
        return nullptr;
    }
    engine->variant = variant;
    return engine;
}

inline const std::vector<Method>& methods() {
    // Built once, on the first call. The names become the test names, the letters A, B and C pick
    // variant 0, 1 or 2, and only mix-1C runs with internal domain 0.
    static const std::vector<Method> all = {
        {"ZOK-OXEL-1A", [](Planes& p, uint32_t t) { return lowmem_setup<zok_lowmem>(p, t, 1, 0); }},
        {"ZOK-OXEL-1B", [](Planes& p, uint32_t t) { return lowmem_setup<zok_lowmem>(p, t, 1, 1); }},
        {"ZOK-OXEL-mix-1A",
         [](Planes& p, uint32_t t) { return lowmem_setup<zok_mix_lowmem>(p, t, 1, 0); }},
        {"ZOK-OXEL-mix-1B",
         [](Planes& p, uint32_t t) { return lowmem_setup<zok_mix_lowmem>(p, t, 1, 1); }},
        {"ZOK-OXEL-mix-1C",
         [](Planes& p, uint32_t t) { return lowmem_setup<zok_mix_lowmem>(p, t, 0, 2); }},
        {"ZOK-OXEL-sharp",
         [](Planes& p, uint32_t t) -> std::unique_ptr<debayer> {
             auto engine = std::make_unique<zok_sharp>();
             if (!engine->init(&p.bayer, &p.red, &p.green, &p.blue, t)) {
                 return nullptr;
             }
             return engine;
         }},
        {"ZOK-OXEL-hw",
         [](Planes& p, uint32_t t) -> std::unique_ptr<debayer> {
             auto engine = std::make_unique<zok_hw>();
             if (!engine->init(&p.bayer, &p.red, &p.green, &p.blue, 0, 1, 0, 16, t)) {
                 return nullptr;
             }
             return engine;
         }},
    };
    return all;
}

}  // namespace zok_test
