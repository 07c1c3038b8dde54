#pragma once

#include <cstdint>
#include <vector>

#include "nodes/bayer/engines/debayer.h"
#include "nodes/bayer/engines/zok_batch.h"
#include "nodes/bayer/engines/zok_common.h"

// Low-memory directional demosaic ("ZOK-OXEL-1A", variant 0, and "-1B",
// variant 1): walks the image by row pairs, keeping rings of gradient rows and
// direction flags; the green estimates are parked in the red and blue planes
// at the green sites until the colour stage overwrites them. Working memory
// grows with the width only. One thread per object.
class zok_lowmem : public debayer {
public:
    zok_lowmem() = default;

    // 1 on success; 0 after a "Debayer Error:\t" line on standard output. A
    // repeated call for the same size and domains reuses every buffer and
    // table.
    int init(DebayerPlane* bayer_plane, DebayerPlane* red_plane, DebayerPlane* green_plane,
             DebayerPlane* blue_plane, uint8_t in, uint8_t internal, uint8_t out, uint8_t bits,
             uint32_t threshold_value);

    void run(int convert_input, int convert_output) override;

    // Room for mosaics of this width and up to this height, so that a later
    // init for any of them allocates nothing.
    void reserve(uint32_t width, uint32_t height);

    // Where the output stage puts rows [first, end) of the planes: row first
    // + i of plane k goes to planes[k] + i * strides[k] (bytes; red, green,
    // blue), through the output table when run maps the output. The other
    // rows are written nowhere, so that a stripe keeps off the rows its
    // neighbours own. Kept across runs until clear_output_rows, which brings
    // back the default: every row in place in the engine's own planes.
    //
    // With ring set, the red, green and blue planes hold only kRingRows rows
    // (row r of the image at row r % kRingRows; their height stays the
    // mosaic's), enough for the rows the pipeline keeps live, so that the
    // working set stays in the cache. The run then splits the mosaic itself,
    // as no plane can hold the caller's input.
    static constexpr uint32_t kRingRows = 16;
    struct OutputRows {
        uint16_t* planes[3] = {};
        size_t strides[3] = {};
        uint32_t first = 0;
        uint32_t end = 0;
        bool ring = false;
    };
    void set_output_rows(const OutputRows& rows);
    void clear_output_rows();

    // The rows of the mosaic above and below rows [first, end) that their
    // output depends on: a stripe with this much of the mosaic around it
    // gives the rows the whole image gives.
    static constexpr uint32_t kReachAbove = 10;
    static constexpr uint32_t kReachBelow = 8;
    // The rows below the output end that a run reads, the reflected ones at
    // the bottom of the mosaic aside: its pipeline reads ahead of its reach.
    static constexpr uint32_t kReadBelow = 12;

    // Bit-depth scaling of the mosaic (SampleScaling) as the run reads it:
    // rows [first, end) are scaled in place just before their first read, the
    // others are read through a scaled copy and left as they are, since
    // another stripe may read them too. Kept across runs until
    // clear_input_scaling; a shift of 0 reads the mosaic as it is.
    // With scaled set, scaled[y] becomes 1 for each row y scaled in place.
    struct InputScaling {
        int shift = 0;
        uint32_t first = 0;
        uint32_t end = 0;
        uint8_t* scaled = nullptr;
    };
    void set_input_scaling(const InputScaling& scaling);
    void clear_input_scaling();

    // A run whose output end may move up while it runs, as another thread
    // takes the rows below: before each row pair, claim(context, read_end)
    // learns that the run will have read the mosaic rows above read_end and
    // answers the output end as it stands (both in rows of the mosaic given
    // to init). The run then scales in place no row within kReachAbove of
    // that end, and stops once the rows above it are out. Needs output rows;
    // kept until clear_row_claim.
    struct RowClaim {
        uint32_t (*claim)(void* context, uint32_t read_end) = nullptr;
        void* context = nullptr;
    };
    void set_row_claim(const RowClaim& claim);
    void clear_row_claim();

    // Whether the output table may be read with AVX-512 gathers where the
    // machine has them (the scalar loop gives the same bytes).
    static void allow_gathers(bool allowed);

    // The estimators as the interface; run uses the same formulas inlined.
    // rows and cols point into index groups so that element 2 is the target
    // (entry 4p for p, entry 4p + 1 for p + 1).
    virtual uint16_t green_h(const uint16_t* rows, const uint16_t* cols, const DebayerPlane& site,
                             const DebayerPlane& green_plane) const;
    virtual uint16_t green_v(const uint16_t* rows, const uint16_t* cols, const DebayerPlane& site,
                             const DebayerPlane& green_plane) const;
    virtual uint16_t green_grad(const uint16_t* rows, const uint16_t* cols,
                                const DebayerPlane& green_plane) const;
    virtual uint16_t color_h(const uint16_t* rows, const uint16_t* cols, const DebayerPlane& plane,
                             const DebayerPlane& guide) const;
    virtual uint16_t color_v(const uint16_t* rows, const uint16_t* cols, const DebayerPlane& plane,
                             const DebayerPlane& guide) const;
    virtual uint16_t color_diag(const uint16_t* rows, const uint16_t* cols,
                                const DebayerPlane& plane) const;

    std::vector<int32_t> h_rows;     // ring H0, H1, H2, Hw
    std::vector<int32_t> v_rows;     // ring V0, V1, V2, Vw
    std::vector<uint8_t> flag_rows;  // ring Fold, Fmid, Fnew
    std::vector<int32_t> prev_vdiff;
    std::vector<uint16_t> col_index;
    std::vector<uint16_t> row_index;
    uint8_t variant = 1;

protected:
    // The pipeline with the estimators of one variant (zok_common.h), with
    // the split of the mosaic and the output table done a row pair at a time
    // while the rows are in cache: a pair just before its first use, the
    // output table right after its last.
    template <class Estimators>
    void run_pipeline(bool split, bool map_output);

private:
    void reset_rings();
    template <zok::Estimator F>
    void estimate(zok::Formula formula, const zok::CellInput (&in)[5], int32_t* out) const;
    template <class Estimators>
    void stage_e(uint32_t r);
    void stage_d(uint32_t d);
    template <class Estimators>
    void stage_g(uint32_t g);
    template <class Estimators>
    void stage_x(uint32_t x);
    void rotate();
    // split_bayer and apply_output_lut for the row pair r.
    void split_pair(uint32_t r);
    // Mosaic row y as the split reads it, scaled when scaling is set.
    const uint16_t* input_row(uint32_t y, uint16_t* copy);
    void map_output_pair(uint32_t r);
    // The rows of pair r that the output rows keep, mapped when map is set.
    void store_output_pair(uint32_t r, bool map);
    bool output_is_identity() const;
    // The work rows a stage of row pair r reads, per plane.
    struct PairRows {
        uint16_t* red[6];
        uint16_t* green[6];
        uint16_t* blue[6];
    };
    PairRows pair_rows(uint32_t r) const;
    // Row r of a work plane, in the ring when the output rows ask for one.
    uint16_t* work_row(const DebayerPlane* plane, uint32_t r) const {
        return plane->row(r & row_mask_);
    }

    int32_t* ring_h_[4] = {};
    int32_t* ring_v_[4] = {};
    uint8_t* ring_f_[3] = {};
    zok::Lanes lanes_;  // per-cell estimates and sums of one row pair, four runs each
    OutputRows output_rows_;
    InputScaling input_scaling_;
    RowClaim row_claim_;
    std::vector<uint16_t> input_copies_;  // two rows, for the scaled copies
    bool has_output_rows_ = false;
    uint32_t row_mask_ = ~0u;
    uint32_t buffer_width_ = 0;
    uint32_t buffer_height_ = 0;
};
