#pragma once

#include "nodes/bayer/engines/zok_lowmem.h"

// The low-memory pipeline with the mix estimators: variant 0 "ZOK-OXEL-mix-1A",
// 1 "-mix-1B", 2 "-mix-1C". The debayering node runs one object per stripe
// worker.
class zok_mix_lowmem : public zok_lowmem {
public:
    zok_mix_lowmem() = default;

    void run(int convert_input, int convert_output) override;

    uint16_t green_h(const uint16_t* rows, const uint16_t* cols, const DebayerPlane& site,
                     const DebayerPlane& green_plane) const override;
    uint16_t green_v(const uint16_t* rows, const uint16_t* cols, const DebayerPlane& site,
                     const DebayerPlane& green_plane) const override;
    uint16_t color_h(const uint16_t* rows, const uint16_t* cols, const DebayerPlane& plane,
                     const DebayerPlane& guide) const override;
    uint16_t color_v(const uint16_t* rows, const uint16_t* cols, const DebayerPlane& plane,
                     const DebayerPlane& guide) const override;
};
