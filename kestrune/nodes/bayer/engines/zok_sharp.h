/*
 * Declares an engine that keeps zok_oxel's buffers, init, run, refinement and output table. It
 * replaces only the estimator kernels, through the four single-site estimates and the hook that
 * run() calls.
 */
#pragma once

#include "nodes/bayer/engines/zok_oxel.h"

// "ZOK-OXEL-sharp": the full-frame engine with ratio-preserving estimators
// and a bounded fallback.
class zok_sharp : public zok_oxel {
public:
    uint16_t green_h(uint16_t row, uint16_t column) const override;
    uint16_t green_v(uint16_t row, uint16_t column) const override;
    uint16_t color_h(uint16_t row, uint16_t column, const DebayerPlane& plane,
                     const DebayerPlane& guide) const override;
    uint16_t color_v(uint16_t row, uint16_t column, const DebayerPlane& plane,
                     const DebayerPlane& guide) const override;

protected:
    void run_estimator_passes() override;
};
