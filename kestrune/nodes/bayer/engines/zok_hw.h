#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nodes/bayer/engines/debayer.h"
#include "nodes/bayer/engines/zok_common.h"

// "ZOK-OXEL-hw": a low-memory engine whose estimates come straight from the
// mosaic (read through lut_in); the two green estimates of a site are parked
// in the green plane, and a site's red or blue value comes in the same stage
// as its green decision, so the pipeline lags two steps. Always works in the
// logarithmic internal domain. One thread per object.
class zok_hw : public debayer {
public:
    zok_hw() = default;

    // The domain and bit-depth arguments have no effect. 1 on success; 0 after
    // a "Debayer Error:\t" line. A repeated call for the same size keeps every
    // buffer and table.
    int init(DebayerPlane* bayer_plane, DebayerPlane* red_plane, DebayerPlane* green_plane,
             DebayerPlane* blue_plane, uint8_t in, uint8_t internal, uint8_t out, uint8_t bits,
             uint32_t threshold_value);

    // convert_input changes nothing: the stages read the mosaic through lut_in
    // and write every sample of the planes.
    void run(int convert_input, int convert_output) override;

    // Interpolations of the mosaic at (row, t) through index groups (element 2
    // is the target).
    uint16_t mosaic_h(const uint16_t* rows, const uint16_t* cols) const;
    uint16_t mosaic_v(const uint16_t* rows, const uint16_t* cols) const;

    std::vector<int32_t> h_rows;
    std::vector<int32_t> v_rows;
    std::vector<int32_t> prev_vdiff;
    std::vector<uint16_t> col_index;
    std::vector<uint16_t> row_index;

private:
    static constexpr size_t kMosaicRows = 8;

    void reset_rings();
    const uint16_t* mosaic_row(uint32_t y);
    template <zok::Estimator F>
    void estimate(zok::Formula formula, const zok::CellInput (&in)[5], int32_t* out) const;
    void stage_e(uint32_t r);
    void stage_d(uint32_t d);

    int32_t* ring_h_[4] = {};
    int32_t* ring_v_[4] = {};
    // The last mosaic rows through lut_in, row y in slot y % kMosaicRows.
    std::vector<uint16_t> mosaic_rows_;
    int32_t mosaic_row_of_[kMosaicRows] = {};
    std::vector<uint8_t> flag_row_;   // the decisions of one row pair
    std::vector<int32_t> estimates_;  // per-cell runs of one row pair
    uint32_t buffer_width_ = 0;
    uint32_t buffer_height_ = 0;
};
