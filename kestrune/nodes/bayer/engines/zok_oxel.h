#pragma once

#include <cstdint>
#include <vector>

#include "nodes/bayer/engines/debayer.h"
#include "nodes/bayer/engines/zok_batch.h"

// Full-frame directional demosaic: green estimates from the mosaic, gradients
// and a 13-site decision over whole-image arrays, red and blue along the
// chosen direction, an optional refinement pass. Every mosaic read goes
// through lut_in, so the output table inverts the internal domain the engine
// computed in. One thread per object.
class zok_oxel : public debayer {
public:
    zok_oxel() = default;

    // Planes, threshold, refine off, domains linear/logarithmic/linear at 16
    // bits and the flag map. 1 on success; 0 after a "Debayer Error:\t" line.
    // A repeated call for the same size keeps every buffer and table.
    int init(DebayerPlane* bayer_plane, DebayerPlane* red_plane, DebayerPlane* green_plane,
             DebayerPlane* blue_plane, uint32_t threshold_value);
    // Frees the flag map, the working arrays and the domain tables.
    void release();

    void run(int convert_input, int convert_output) override;

    virtual uint16_t green_h(uint16_t row, uint16_t column) const;
    virtual uint16_t green_v(uint16_t row, uint16_t column) const;
    virtual uint16_t color_h(uint16_t row, uint16_t column, const DebayerPlane& plane,
                             const DebayerPlane& guide) const;
    virtual uint16_t color_v(uint16_t row, uint16_t column, const DebayerPlane& plane,
                             const DebayerPlane& guide) const;

    uint8_t refine = 0;
    std::vector<uint8_t> flags;  // one per pixel; only red and blue sites are used

protected:
    // The green and colour passes with one engine's estimators.
    template <class Kernels>
    void run_passes();
    virtual void run_estimator_passes();

    template <class Kernels>
    uint16_t green_at(uint32_t row, uint32_t column, bool vertical) const;
    template <class Kernels>
    uint16_t color_at(uint32_t row, uint32_t column, const DebayerPlane& plane,
                      const DebayerPlane& guide, bool vertical) const;

private:
    // Columns of a colour estimate's input for the cell at c, t = c + 1.
    enum Column : uint8_t { left_c, at_c, right_c, left_t, at_t, right_t };
    struct CellInput {
        const uint16_t* row;
        Column column;
    };

    void copy_bayer_samples_through_table();
    void site_sums(const std::vector<int32_t>& gradients, uint32_t r, uint32_t first,
                   int32_t* out) const;
    template <class Kernels>
    void colour_cells(const CellInput (&in)[5], int32_t* out) const;
    template <class Kernels>
    void green_pass();
    template <class Kernels>
    void colour_pass();
    void refinement_pass();

    int32_t mosaic(uint32_t row, uint32_t column) const { return lut_in[bayer->at(row, column)]; }

    // Estimates and gradients per red or blue site; vdiff_ the vertical
    // differences of the last two rows.
    std::vector<int32_t> gh_, gv_, dh_, dv_, vdiff_;
    std::vector<uint8_t> site_flags_;  // the decisions of one row
    // Column neighbours with the border substitution: -1, +1, -2, +2, and -2
    // by the sharp green rule.
    std::vector<uint32_t> before1_, after1_, before2_, after2_, before2_green_;
    zok::Lanes lanes_;
    uint32_t buffer_width_ = 0;
    uint32_t buffer_height_ = 0;
};
