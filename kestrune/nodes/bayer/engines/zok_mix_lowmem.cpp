/*
 * Picks the Mix estimator set by variant for the row-pair pipeline and for the single-site
 * estimator methods: 0 gives Mix1A, 1 gives Mix1B, and any other value gives Mix1C. The green
 * estimates follow all three sets, but the colour estimates use Mix1A for both variants 0 and 1.
 * Every method reads variant and internal_max when it is called.
 */
#include "nodes/bayer/engines/zok_mix_lowmem.h"

#include "nodes/bayer/engines/zok_common.h"

namespace {

template <class Estimators>
uint16_t green_of(const uint16_t* rows, const uint16_t* cols, const DebayerPlane& site,
                  const DebayerPlane& green, bool vertical, int32_t max) {
    return zok::read_green<Estimators>(rows, cols, site, green, vertical, max);
}

uint16_t green_of_variant(uint8_t variant, const uint16_t* rows, const uint16_t* cols,
                          const DebayerPlane& site, const DebayerPlane& green, bool vertical,
                          int32_t max) {
    // Every value above 1 lands on Mix1C, so variant 7 reads green the same way as variant 2.
    switch (variant) {
        case 0:
            return green_of<zok::EstimatorsMix1A>(rows, cols, site, green, vertical, max);
        case 1:
            return green_of<zok::EstimatorsMix1B>(rows, cols, site, green, vertical, max);
        default:
            return green_of<zok::EstimatorsMix1C>(rows, cols, site, green, vertical, max);
    }
}

}  // namespace

void zok_mix_lowmem::run(int convert_input, int convert_output) {
    const bool split = convert_input != 0;
    const bool map_output = convert_output != 0;
    // This is the same mapping as green_of_variant, so the pipeline's inlined green formulas and
    // green_h/green_v agree for each variant.
    switch (variant) {
        case 0:
            run_pipeline<zok::EstimatorsMix1A>(split, map_output);
            break;
        case 1:
            run_pipeline<zok::EstimatorsMix1B>(split, map_output);
            break;
        default:
            run_pipeline<zok::EstimatorsMix1C>(split, map_output);
            break;
    }
}

uint16_t zok_mix_lowmem::green_h(const uint16_t* rows, const uint16_t* cols,
                                 const DebayerPlane& site, const DebayerPlane& green_plane) const {
    // vertical false selects the along-row estimate; green_v passes true for the column.
    return green_of_variant(variant, rows, cols, site, green_plane, false, internal_max);
}

uint16_t zok_mix_lowmem::green_v(const uint16_t* rows, const uint16_t* cols,
                                 const DebayerPlane& site, const DebayerPlane& green_plane) const {
    return green_of_variant(variant, rows, cols, site, green_plane, true, internal_max);
}

uint16_t zok_mix_lowmem::color_h(const uint16_t* rows, const uint16_t* cols,
                                 const DebayerPlane& plane, const DebayerPlane& guide) const {
    // Variants 0 and 1 share Mix1A's colour formula; only variant 2 and up switch to Mix1C.
    return variant <= 1 ? zok::read_color<zok::EstimatorsMix1A>(rows, cols, plane, guide, false,
                                                                internal_max)
                        : zok::read_color<zok::EstimatorsMix1C>(rows, cols, plane, guide, false,
                                                                internal_max);
}

uint16_t zok_mix_lowmem::color_v(const uint16_t* rows, const uint16_t* cols,
                                 const DebayerPlane& plane, const DebayerPlane& guide) const {
    // The same variant split as color_h, reading along the column.
    return variant <= 1
               ? zok::read_color<zok::EstimatorsMix1A>(rows, cols, plane, guide, true, internal_max)
               : zok::read_color<zok::EstimatorsMix1C>(rows, cols, plane, guide, true,
                                                       internal_max);
}
