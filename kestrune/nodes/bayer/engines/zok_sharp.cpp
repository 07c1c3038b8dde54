/*
 * Binds zok_oxel's full-frame passes and its single-site green and colour estimates to
 * zok::SharpKernels. run() reaches the passes through run_estimator_passes, and the template
 * bodies come from the instantiations in zok_oxel.cpp.
 */
#include "nodes/bayer/engines/zok_sharp.h"

#include "nodes/bayer/engines/zok_common.h"

void zok_sharp::run_estimator_passes() {
    run_passes<zok::SharpKernels>();
}

uint16_t zok_sharp::green_h(uint16_t row, uint16_t column) const {
    return green_at<zok::SharpKernels>(row, column, false);
}
uint16_t zok_sharp::green_v(uint16_t row, uint16_t column) const {
    return green_at<zok::SharpKernels>(row, column, true);
}
uint16_t zok_sharp::color_h(uint16_t row, uint16_t column, const DebayerPlane& plane,
                            const DebayerPlane& guide) const {
    return color_at<zok::SharpKernels>(row, column, plane, guide, false);
}
uint16_t zok_sharp::color_v(uint16_t row, uint16_t column, const DebayerPlane& plane,
                            const DebayerPlane& guide) const {
    return color_at<zok::SharpKernels>(row, column, plane, guide, true);
}
