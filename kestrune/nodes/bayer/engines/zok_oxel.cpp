/*
 * Demosaics a mosaic whose even rows hold green then red and whose odd rows hold blue then green
 * into three full-size planes, working in the internal domain that lut_in maps into. init sizes
 * the whole-image working arrays and column border tables once per image size. run loads the
 * mosaic samples into the planes, then green_pass estimates green at red and blue sites along rows
 * and columns, sums gradients over 13 sites and records each site's direction in flags.
 * colour_pass then fills red and blue, first at green sites and then at red and blue sites by
 * those flags. The optional refinement_pass re-derives the two estimated colours of every 2 x 2
 * block from low-pass detail, and the subclass picks the estimator kernels through
 * run_estimator_passes and the four virtual single-site estimates.
 */
#include "nodes/bayer/engines/zok_oxel.h"

#include <algorithm>
#include <cstdlib>

#include "nodes/bayer/engines/zok_common.h"

using zok::after;
using zok::before;

int zok_oxel::init(DebayerPlane* bayer_plane, DebayerPlane* red_plane, DebayerPlane* green_plane,
                   DebayerPlane* blue_plane, uint32_t threshold_value) {
    // The threshold is stored even when a later check fails and init returns 0.
    threshold = limit_threshold(threshold_value);
    // Both checks come before any buffer is sized, so a failed call leaves the previous buffers
    // and their recorded size as they were.
    if (!set_planes(bayer_plane, red_plane, green_plane, blue_plane) || !check_size(4, 4)) {
        return 0;
    }
    refine = 0;
    // refine is cleared on every init, so refinement stays off until the caller sets it again
    // after this call.
    if (!set_domains(0, 1, 0, 16)) {
        return 0;
    }
    if (width != buffer_width_ || height != buffer_height_) {
        const size_t pixels = static_cast<size_t>(width) * height;
        flags.assign(pixels, 0);
        // One entry per red or blue site: row r, column c at r * width / 2 + c / 2.
        for (std::vector<int32_t>* array : {&gh_, &gv_, &dh_, &dv_}) {
            // For a 64 x 48 image this is 1536 entries: 48 rows of 32 cells each.
            array->assign(pixels / 2, 0);
        }
        // vdiff_ holds two rows of width / 2 cells, one for each row parity, which
        // running_gradients carries from row to row.
        vdiff_.assign(width, 0);
        site_flags_.assign(width / 2, 0);
        before1_.resize(width);
        after1_.resize(width);
        before2_.resize(width);
        after2_.resize(width);
        before2_green_.resize(width);
        // The border tables are precomputed once per width, so the edge cells of every row index
        // arrays instead of calling before and after.
        for (uint32_t c = 0; c < width; ++c) {
            before1_[c] = before(c, 1);
            after1_[c] = after(c, 1, width);
            before2_[c] = before(c, 2);
            after2_[c] = after(c, 2, width);
            // The sharp rule's -2 neighbour sends columns 0 and 1 to columns 2 and 3, which keeps
            // the parity, in place of what before(c, 2) gives.
            before2_green_[c] = c < 2 ? c + 2 : c - 2;
        }
        // The passes take their per-row scratch lanes from here, so these lanes are sized with the
        // other buffers.
        lanes_.resize(2 * static_cast<size_t>(width));
        buffer_width_ = width;
        buffer_height_ = height;
    }
    return 1;
}

void zok_oxel::release() {
    // Swapping with an empty vector frees the capacity, which clear() would keep.
    std::vector<uint8_t>().swap(flags);
    for (std::vector<int32_t>* array : {&gh_, &gv_, &dh_, &dv_, &vdiff_}) {
        std::vector<int32_t>().swap(*array);
    }
    std::vector<uint8_t>().swap(site_flags_);
    for (std::vector<uint32_t>* array :
         {&before1_, &after1_, &before2_, &after2_, &before2_green_}) {
        std::vector<uint32_t>().swap(*array);
    }
    lanes_ = zok::Lanes();
    // With zero sizes, the next init rebuilds every buffer and table.
    buffer_width_ = buffer_height_ = 0;
    release_tables();
}

void zok_oxel::run(int convert_input, int convert_output) {
    // Either branch leaves each plane holding the table-converted mosaic sample at its own sites,
    // which the estimator passes read as their input.
    if (convert_input) {
        // The split has put the mosaic through the (16-bit) table already.
        split_bayer();
    } else {
        copy_bayer_samples_through_table();
    }
    // This call is virtual: zok_sharp swaps in its kernels here, while the copy, the refinement
    // and the output table stay shared.
    run_estimator_passes();
    if (refine) {
        refinement_pass();
    }
    if (convert_output) {
        apply_output_lut();
    }
}

void zok_oxel::run_estimator_passes() {
    run_passes<zok::OxelKernels>();
}

template <class Kernels>
void zok_oxel::run_passes() {
    // The order is required: colour_pass guides by the green plane that green_pass completes and
    // selects by the flags that green_pass sets.
    green_pass<Kernels>();
    colour_pass<Kernels>();
}

void zok_oxel::copy_bayer_samples_through_table() {
    const uint16_t* lut = lut_in.data();
    // Steps through row pairs and column pairs, reading row r + 1 and column c + 1, so it takes
    // width and height as even.
    for (uint32_t r = 0; r < height; r += 2) {
        const uint16_t* m0 = bayer->row(r);
        const uint16_t* m1 = bayer->row(r + 1);
        uint16_t* green0 = green->row(r);
        uint16_t* green1 = green->row(r + 1);
        uint16_t* red0 = red->row(r);
        uint16_t* blue1 = blue->row(r + 1);
        for (uint32_t c = 0; c < width; c += 2) {
            green0[c] = lut[m0[c]];
            green1[c + 1] = lut[m1[c + 1]];
            red0[c + 1] = lut[m0[c + 1]];
            blue1[c] = lut[m1[c]];
        }
    }
}

template <class Kernels>
uint16_t zok_oxel::green_at(uint32_t r, uint32_t t, bool vertical) const {
    if (vertical) {
        // Under kTwoBeyondLeftEdge, rows 0 and 1 take r + 2 as their -2 neighbour; all other
        // neighbours go through the border helpers.
        const uint32_t far_before = Kernels::kTwoBeyondLeftEdge && r < 2 ? r + 2 : before(r, 2);
        // Kernel argument order is the -1, +1, -2 and +2 neighbours, then the site itself and the
        // ceiling. mosaic() reads through lut_in, so this needs no earlier copy into the planes.
        return static_cast<uint16_t>(Kernels::green(
            mosaic(before(r, 1), t), mosaic(after(r, 1, height), t), mosaic(far_before, t),
            mosaic(after(r, 2, height), t), mosaic(r, t), internal_max));
    }
    const uint32_t far_before = Kernels::kTwoBeyondLeftEdge && t < 2 ? t + 2 : before(t, 2);
    return static_cast<uint16_t>(Kernels::green(
        mosaic(r, before(t, 1)), mosaic(r, after(t, 1, width)), mosaic(r, far_before),
        mosaic(r, after(t, 2, width)), mosaic(r, t), internal_max));
}

template <class Kernels>
uint16_t zok_oxel::color_at(uint32_t r, uint32_t t, const DebayerPlane& plane,
                            const DebayerPlane& guide, bool vertical) const {
    if (vertical) {
        const uint32_t up = before(r, 1);
        const uint32_t down = after(r, 1, height);
        // Estimates plane at the site from its two neighbours on the line, with guide at those
        // neighbours and at the site; the caller picks planes whose samples lie on that line.
        return static_cast<uint16_t>(Kernels::color(plane.at(up, t), plane.at(down, t),
                                                    guide.at(up, t), guide.at(down, t),
                                                    guide.at(r, t), internal_max));
    }
    const uint32_t left = before(t, 1);
    const uint32_t right = after(t, 1, width);
    return static_cast<uint16_t>(Kernels::color(plane.at(r, left), plane.at(r, right),
                                                guide.at(r, left), guide.at(r, right),
                                                guide.at(r, t), internal_max));
}

// The estimates read the mosaic values the planes hold at their own sites
// (the copy above): along a row of red sites the neighbours at +-1 are green,
// those at +-2 red, and the mirrored borders keep the parity. Only the two edge
// cells of a row go through the border tables.
template <class Kernels>
void zok_oxel::green_pass() {
    const uint32_t cells = width / 2;
    const uint16_t* lut = lut_in.data();
    const uint32_t* far_before_column =
        Kernels::kTwoBeyondLeftEdge ? before2_green_.data() : before2_.data();
    // Zeroing gives rows 0 and 1 zero vertical differences to start from.
    std::fill(vdiff_.begin(), vdiff_.end(), 0);
    for (uint32_t r = 0; r < height; ++r) {
        // Red sites at odd columns of even rows, blue sites at even columns of
        // odd rows.
        const uint32_t first = r % 2 == 0 ? 1 : 0;
        const DebayerPlane& site = r % 2 == 0 ? *red : *blue;
        const uint16_t* site_row = site.row(r);
        const uint16_t* green_row = green->row(r);
        int32_t* gh_row = gh_.data() + static_cast<size_t>(r) * cells;
        int32_t* gv_row = gv_.data() + static_cast<size_t>(r) * cells;
        // m is the raw mosaic row, so the edge cells apply lut_in themselves to match the
        // converted values that the planes hold.
        const uint16_t* m = bayer->row(r);
        for (uint32_t i : {0u, cells - 1}) {
            const uint32_t c = first + 2 * i;
            gh_row[i] = Kernels::green(lut[m[before1_[c]]], lut[m[after1_[c]]],
                                       lut[m[far_before_column[c]]], lut[m[after2_[c]]], lut[m[c]],
                                       internal_max);
        }
        // Worked example: width 8 gives 4 cells. On an even row the sites are columns 1, 3, 5 and
        // 7, cells 0 and 3 are done above, and this run starts at c = 3 for cells 1 and 2.
        if (cells > 2) {
            const uint32_t c = first + 2;
            const uint16_t* const along[5] = {green_row + c - 1, green_row + c + 1,
                                              site_row + c - 2, site_row + c + 2, site_row + c};
            zok::apply_cells(Kernels::kFormula, along, gh_row + 1, cells - 2, internal_max);
        }
        const uint32_t far_before_row = Kernels::kTwoBeyondLeftEdge && r < 2 ? r + 2 : before(r, 2);
        // Vertical neighbours stay in the site's column, so every cell, including the edge cells,
        // runs from these pointers starting at column first.
        const uint16_t* const down_column[5] = {
            green->row(before(r, 1)) + first, green->row(after(r, 1, height)) + first,
            site.row(far_before_row) + first, site.row(after(r, 2, height)) + first,
            site_row + first};
        zok::apply_cells(Kernels::kFormula, down_column, gv_row, cells, internal_max);

        // Horizontal gradients along the row (the last red site of a row gets
        // 0), vertical ones against the same site two rows up.
        int32_t* dh_row = dh_.data() + static_cast<size_t>(r) * cells;
        zok::left_gradients(site_row + first, gh_row, dh_row, cells);
        if (first == 1) {
            dh_row[cells - 1] = 0;
        }
        // Rows of one parity share one slot of vdiff_, so each row meets the values that the row
        // two above left there.
        zok::running_gradients(site_row + first, gv_row, vdiff_.data() + (r % 2) * cells,
                               dv_.data() + static_cast<size_t>(r) * cells, cells);
    }
    // Decision over 13 sites of the same kind and the other kind.
    int32_t* h = lanes_.in[0].data();
    int32_t* v = lanes_.in[1].data();
    int32_t* chosen = lanes_.in[2].data();
    uint8_t* site_flags = site_flags_.data();
    // This is a second loop because site_sums reads the gradients of rows r + 1 and r + 2, which
    // the first loop must have finished.
    for (uint32_t r = 0; r < height; ++r) {
        const uint32_t first = r % 2 == 0 ? 1 : 0;
        site_sums(dh_, r, first, h);
        site_sums(dv_, r, first, v);
        const int32_t* gh_row = gh_.data() + static_cast<size_t>(r) * cells;
        const int32_t* gv_row = gv_.data() + static_cast<size_t>(r) * cells;
        // Takes both sums, both green estimates and the threshold, and writes one green value into
        // chosen and one flag into site_flags for each site.
        zok::decide_sites(h, v, gh_row, gv_row, threshold, chosen, site_flags, cells);
        uint8_t* flag_row = flags.data() + static_cast<size_t>(r) * width + first;
        for (uint32_t i = 0; i < cells; ++i) {
            // Each flag lands on its site's own column, first + 2 * i, so red rows fill odd
            // columns and blue rows fill even ones; entries at green sites are left untouched.
            flag_row[2 * i] = site_flags[i];
        }
        if (first == 1) {
            zok::store_odd(green->row(r), chosen, cells);
        } else {
            zok::store_even(green->row(r), chosen, cells);
        }
    }
}

// Sums of one gradient array over the 3 x 3 sites of the same kind and the
// 2 x 2 of the other kind around each site of row r.
void zok_oxel::site_sums(const std::vector<int32_t>& gradients, uint32_t r, uint32_t first,
                         int32_t* out) const {
    const uint32_t cells = width / 2;
    auto row = [&](uint32_t rr) { return gradients.data() + static_cast<size_t>(rr) * cells; };
    // Rows r - 2, r and r + 2 hold sites of row r's kind, and rows r - 1 and r + 1 hold the other
    // kind; before and after fold the rows at the borders.
    const int32_t* same[3] = {row(before(r, 2)), row(r), row(after(r, 2, height))};
    const int32_t* other[2] = {row(before(r, 1)), row(after(r, 1, height))};
    for (uint32_t i : {0u, cells - 1}) {
        // Halving a column gives its cell in either kind of row. For example, at the red site c =
        // 1, after2_ gives column 3 (cell 1) and after1_ gives blue column 2 (cell 1).
        const uint32_t c = first + 2 * i;
        int32_t sum = 0;
        for (const int32_t* s : same) {
            sum += s[before2_[c] / 2] + s[c / 2] + s[after2_[c] / 2];
        }
        for (const int32_t* o : other) {
            sum += o[before1_[c] / 2] + o[after1_[c] / 2];
        }
        out[i] = sum;
    }
    if (cells > 2) {
        // Site i reads the same kind at i-1 ... i+1; the other kind at i, i+1
        // for red sites and at i-1, i for blue ones.
        zok::site_sums(same[0], same[1], same[2], other[0] + first, other[1] + first, out + 1,
                       cells - 2);
    }
}

// One colour estimate per cell of a row pair: the two edge cells through the
// border tables, the cells between as runs along the rows.
template <class Kernels>
void zok_oxel::colour_cells(const CellInput (&in)[5], int32_t* out) const {
    const uint32_t cells = width / 2;
    for (uint32_t i : {0u, cells - 1}) {
        // Cell i covers columns c = 2i and t = c + 1 of each input row; value() maps each input's
        // Column to one of these or to their neighbours through the border tables.
        const uint32_t c = 2 * i;
        auto value = [&](const CellInput& input) -> int32_t {
            switch (input.column) {
                case left_c:
                    return input.row[before1_[c]];
                case at_c:
                    return input.row[c];
                case right_c:
                    return input.row[after1_[c]];
                case left_t:
                    return input.row[before1_[c + 1]];
                case at_t:
                    return input.row[c + 1];
                case right_t:
                    return input.row[after1_[c + 1]];
            }
            // Not reached for the six enumerators; it only keeps every path returning a value.
            return 0;
        };
        out[i] = Kernels::color(value(in[0]), value(in[1]), value(in[2]), value(in[3]),
                                value(in[4]), internal_max);
    }
    if (cells > 2) {
        // Offsets of the columns from c, for the cell at c = 2.
        constexpr int kOffset[] = {-1, 0, 1, 0, 1, 2};
        const uint16_t* rows[5];
        for (int j = 0; j < 5; ++j) {
            rows[j] = in[j].row + 2 + kOffset[in[j].column];
        }
        zok::apply_cells(Kernels::kFormula, rows, out + 1, cells - 2, internal_max);
    }
}

template <class Kernels>
void zok_oxel::colour_pass() {
    const uint32_t cells = width / 2;
    // The four lanes lie side by side, each one cell row long, one for each estimate of the row
    // pair.
    int32_t* first_value = lanes_.out.data();
    int32_t* second_value = first_value + cells;
    int32_t* third_value = second_value + cells;
    int32_t* fourth_value = third_value + cells;
    // Red and blue at the green sites, guide green; then blue at the red sites
    // and red at the blue sites along their flags. Neither step reads what it
    // writes, so each runs a row pair at a time.
    for (uint32_t r = 0; r < height; r += 2) {
        // above and below are the rows just outside the pair, folded at the top and bottom.
        const uint32_t above = before(r, 1);
        const uint32_t below = after(r + 1, 1, height);
        uint16_t* red0 = red->row(r);
        uint16_t* red1 = red->row(r + 1);
        // red_below is row r + 2, whose odd columns hold red mosaic samples; this loop never
        // writes those columns.
        const uint16_t* red_below = red->row(below);
        const uint16_t* green_above = green->row(above);
        const uint16_t* green0 = green->row(r);
        const uint16_t* green1 = green->row(r + 1);
        const uint16_t* green_below = green->row(below);
        const uint16_t* blue_above = blue->row(above);
        uint16_t* blue0 = blue->row(r);
        uint16_t* blue1 = blue->row(r + 1);
        // Red along the row and blue along the column at (r, c); red along
        // the column and blue along the row at (r+1, t).
        colour_cells<Kernels>(
            {{red0, left_c}, {red0, right_c}, {green0, left_c}, {green0, right_c}, {green0, at_c}},
            first_value);
        // Blue samples lie on odd rows at even columns, so blue at the green site (r, c) comes
        // from the rows above and below.
        colour_cells<Kernels>({{blue_above, at_c},
                               {blue1, at_c},
                               {green_above, at_c},
                               {green1, at_c},
                               {green0, at_c}},
                              second_value);
        colour_cells<Kernels>(
            {{red0, at_t}, {red_below, at_t}, {green0, at_t}, {green_below, at_t}, {green1, at_t}},
            third_value);
        colour_cells<Kernels>({{blue1, left_t},
                               {blue1, right_t},
                               {green1, left_t},
                               {green1, right_t},
                               {green1, at_t}},
                              fourth_value);
        // The estimates go to the green sites only: even columns of row r and odd columns of row r
        // + 1. The red and blue samples read above keep their mosaic values.
        zok::store_even(red0, first_value, cells);
        zok::store_even(blue0, second_value, cells);
        zok::store_odd(red1, third_value, cells);
        zok::store_odd(blue1, fourth_value, cells);
    }
    // This is a separate loop because pair r reads red and blue at the green sites of row r + 2,
    // which the first loop fills only when it reaches pair r + 2. red_out reuses the lane that
    // green_pass used for its sums.
    int32_t* red_out = lanes_.in[0].data();
    int32_t* blue_out = red_out + cells;
    for (uint32_t r = 0; r < height; r += 2) {
        const uint32_t above = before(r, 1);
        const uint32_t below = after(r + 1, 1, height);
        const uint16_t* red_above = red->row(above);
        const uint16_t* red0 = red->row(r);
        uint16_t* red1 = red->row(r + 1);
        const uint16_t* red_below = red->row(below);
        const uint16_t* blue_above = blue->row(above);
        uint16_t* blue0 = blue->row(r);
        const uint16_t* blue1 = blue->row(r + 1);
        const uint16_t* blue_below = blue->row(below);
        // Red at the blue site (r+1, c), guide blue, along the row and the
        // column; blue at the red site (r, t), guide red, likewise.
        colour_cells<Kernels>(
            {{red1, left_c}, {red1, right_c}, {blue1, left_c}, {blue1, right_c}, {blue1, at_c}},
            first_value);
        colour_cells<Kernels>(
            {{red0, at_c}, {red_below, at_c}, {blue0, at_c}, {blue_below, at_c}, {blue1, at_c}},
            second_value);
        colour_cells<Kernels>(
            {{blue0, left_t}, {blue0, right_t}, {red0, left_t}, {red0, right_t}, {red0, at_t}},
            third_value);
        colour_cells<Kernels>(
            {{blue_above, at_t}, {blue1, at_t}, {red_above, at_t}, {red1, at_t}, {red0, at_t}},
            fourth_value);
        const uint8_t* flags0 = flags.data() + static_cast<size_t>(r) * width;
        const uint8_t* flags1 = flags0 + width;
        // Row r + 1's flags from column 0 cover its blue sites, and row r's flags from column 1
        // cover its red sites; each flag chooses between the along-row and along-column value of
        // its cell.
        zok::pick_cells(flags1, first_value, second_value, red_out, cells);
        zok::pick_cells(flags0 + 1, third_value, fourth_value, blue_out, cells);
        zok::store_even(red1, red_out, cells);
        zok::store_odd(blue0, blue_out, cells);
    }
}

namespace {

int32_t low_pass(const DebayerPlane& plane, uint32_t r, uint32_t c, bool vertical, uint32_t width,
                 uint32_t height) {
    int32_t x1, x2;
    if (vertical) {
        x1 = plane.at(before(r, 1), c);
        x2 = plane.at(after(r, 1, height), c);
    } else {
        x1 = plane.at(r, before(c, 1));
        x2 = plane.at(r, after(c, 1, width));
    }
    // The weights 85, 86 and 85 sum to 256, giving a rounded three-tap mean. For example, 300, 300
    // and 300 give (600 * 85 + 300 * 86 + 128) >> 8 = 76928 >> 8 = 300.
    return ((x1 + x2) * 85 + plane.at(r, c) * 86 + 128) >> 8;
}

}  // namespace

void zok_oxel::refinement_pass() {
    const int32_t max = internal_max;
    const size_t w = width;
    auto low = [this](const DebayerPlane& plane, uint32_t r, uint32_t c, bool vertical) {
        return low_pass(plane, r, c, vertical, width, height);
    };
    auto set = [max](DebayerPlane& plane, uint32_t r, uint32_t c, int32_t value) {
        plane.at(r, c) = static_cast<uint16_t>(zok::clamp_to(value, max));
    };
    // Works in place in raster order, so later low-pass reads can see values that this pass has
    // already replaced.
    for (uint32_t r = 0; r < height; r += 2) {
        for (uint32_t c = 0; c < width; c += 2) {
            // Red site: green and blue follow red's detail.
            {
                const uint32_t t = c + 1;
                // A non-zero flag selects the vertical line, and all three low-pass reads use the
                // same line. Worked example: red 420 over a low-pass of 400 gives d = 20, and a
                // green low-pass of 300 sets green to 320 before clamping.
                const bool vertical = flags[r * w + t] != 0;
                const int32_t s_red = low(*red, r, t, vertical);
                const int32_t s_green = low(*green, r, t, vertical);
                const int32_t s_blue = low(*blue, r, t, vertical);
                const int32_t d = red->at(r, t) - s_red;
                set(*green, r, t, d + s_green);
                set(*blue, r, t, d + s_blue);
            }
            // Green sites: red and blue follow green's detail.
            {
                // On the even row, red is re-derived along the row and blue along the column, the
                // lines on which their samples lie.
                const int32_t g = green->at(r, c);
                set(*red, r, c, g - low(*green, r, c, false) + low(*red, r, c, false));
                set(*blue, r, c, g - low(*green, r, c, true) + low(*blue, r, c, true));
            }
            {
                const uint32_t rr = r + 1;
                const uint32_t t = c + 1;
                // On the odd row the lines swap: red lies above and below the site, and blue lies
                // to the left and right.
                const int32_t g = green->at(rr, t);
                set(*red, rr, t, g - low(*green, rr, t, true) + low(*red, rr, t, true));
                set(*blue, rr, t, g - low(*green, rr, t, false) + low(*blue, rr, t, false));
            }
            // Blue site: green and red follow blue's detail.
            {
                const uint32_t rr = r + 1;
                // The blue site uses its own flag from green_pass and carries blue's detail to the
                // other two planes.
                const bool vertical = flags[rr * w + c] != 0;
                const int32_t s_red = low(*red, rr, c, vertical);
                const int32_t s_green = low(*green, rr, c, vertical);
                const int32_t s_blue = low(*blue, rr, c, vertical);
                const int32_t d = blue->at(rr, c) - s_blue;
                set(*green, rr, c, d + s_green);
                set(*red, rr, c, d + s_red);
            }
        }
    }
}

// These instantiations serve zok_sharp.cpp, which sees only the declarations; the OxelKernels
// versions arise from the calls made in this file.
template void zok_oxel::run_passes<zok::SharpKernels>();
template uint16_t zok_oxel::green_at<zok::SharpKernels>(uint32_t, uint32_t, bool) const;
template uint16_t zok_oxel::color_at<zok::SharpKernels>(uint32_t, uint32_t, const DebayerPlane&,
                                                        const DebayerPlane&, bool) const;

// Single-site estimates with OxelKernels; row and column widen from uint16_t to the templates'
// uint32_t.
uint16_t zok_oxel::green_h(uint16_t row, uint16_t column) const {
    return green_at<zok::OxelKernels>(row, column, false);
}
uint16_t zok_oxel::green_v(uint16_t row, uint16_t column) const {
    return green_at<zok::OxelKernels>(row, column, true);
}
uint16_t zok_oxel::color_h(uint16_t row, uint16_t column, const DebayerPlane& plane,
                           const DebayerPlane& guide) const {
    return color_at<zok::OxelKernels>(row, column, plane, guide, false);
}
uint16_t zok_oxel::color_v(uint16_t row, uint16_t column, const DebayerPlane& plane,
                           const DebayerPlane& guide) const {
    return color_at<zok::OxelKernels>(row, column, plane, guide, true);
}
