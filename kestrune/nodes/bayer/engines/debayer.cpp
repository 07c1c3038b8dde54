/*
 * Sets up the data and stages shared by the demosaic engines. set_planes stores the mosaic and the
 * three output planes and takes the working width and height from the mosaic, so it has to come
 * before every other step. set_domains checks the value domains and fills lut_in and lut_out,
 * which split_bayer and apply_output_lut then read. split_bayer spreads the mosaic through lut_in
 * onto the GRBG sites of the red, green and blue planes. copy_bayer_samples copies the raw mosaic
 * samples onto those same sites. apply_output_lut maps all three planes through lut_out.
 * release_tables empties both tables, so the next set_domains call rebuilds them.
 */
#include "nodes/bayer/engines/debayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace {

// The messages are indexed red, green, blue, in the same order as the planes array in set_planes.
constexpr const char* kPlaneMismatch[] = {
    "Debayer Error:\tRed component and Bayer pattern image must have the same dimension.\n ",
    "Debayer Error:\tGreen component and Bayer pattern image must have the same dimension.\n ",
    "Debayer Error:\tBlue component and Bayer pattern image must have the same dimension.\n ",
};

void print_line(const char* text) {
    std::fputs(text, stdout);
}

// Callers add 0.5 before calling, so flooring then clamping rounds to the nearest sample. For
// example, 300.7 + 0.5 gives 301, and any negative value gives 0.
uint16_t to_u16(double value) {
    return static_cast<uint16_t>(std::clamp(std::floor(value), 0.0, 65535.0));
}

}  // namespace

// The four plane pointers are stored before anything is checked, and bayer is dereferenced at
// once, so it must not be null. When a plane does not match, 0 comes back but the pointers stay
// stored.
int debayer::set_planes(DebayerPlane* bayer_plane, DebayerPlane* red_plane,
                        DebayerPlane* green_plane, DebayerPlane* blue_plane) {
    bayer = bayer_plane;
    red = red_plane;
    green = green_plane;
    blue = blue_plane;
    // width and height are narrowed to 16 bits here. check_size tests the full mosaic size against
    // 65535, so an oversized mosaic is reported there rather than wrapping unnoticed.
    width = static_cast<uint16_t>(bayer->width);
    height = static_cast<uint16_t>(bayer->height);
    const DebayerPlane* planes[] = {red, green, blue};
    for (int i = 0; i < 3; ++i) {
        if (planes[i]->height != bayer->height || planes[i]->width != bayer->width) {
            print_line(kPlaneMismatch[i]);
            return 0;
        }
    }
    return 1;
}

int debayer::check_size(uint32_t min_width, uint32_t min_height) const {
    const uint32_t w = bayer->width;
    const uint32_t h = bayer->height;
    // For example, 4001 x 3000 fails on the odd width, and 70000 x 2 fails the 65535 bound,
    // whatever the minimum is.
    if (w % 2 != 0 || h % 2 != 0 || w < min_width || h < min_height || w > 65535 || h > 65535) {
        std::printf(
            "Debayer Error:\tBayer pattern image of %u x %u: width and height must be even, at "
            "least %u x %u and at most 65535 x 65535.\n ",
            w, h, min_width, min_height);
        return 0;
    }
    return 1;
}

int32_t debayer::limit_threshold(uint32_t value) {
    // For example, 0xFFFFFFFF becomes 2147483647 rather than -1.
    return static_cast<int32_t>(
        std::min<uint32_t>(value, static_cast<uint32_t>(std::numeric_limits<int32_t>::max())));
}

int debayer::set_domains(uint8_t in, uint8_t internal, uint8_t out, uint8_t bits) {
    if (in != 0 || out != 0) {
        print_line(
            "Debayer Error:\tInput and Output domains can be only 0, i.e. the input and output "
            "domains are linear.\n ");
        return 0;
    }
    if (internal > 1) {
        print_line("Debayer Error:\tThe internal domain value must be either 0 or 1:\n ");
        print_line("Debayer Error:\t\t0 - Linear domain\n ");
        print_line("Debayer Error:\t\t1 - Log domain\n ");
        return 0;
    }
    // The log domain always works at 16 bits and ignores bits. A linear request with bits 12 gives
    // in_max = internal_max = 4095.
    const uint8_t depth = internal == 1 ? 16 : bits;
    if (depth < 1 || depth > 16) {
        std::printf("Debayer Error:\tThe bit depth must be between 1 and 16, not %u.\n ",
                    static_cast<unsigned>(depth));
        return 0;
    }
    // This compares the previous internal domain and depth, so it must be computed before the
    // fields below are overwritten.
    const bool same = tables_built_ && internal_domain == internal && internal_bits == depth;
    in_domain = in;
    internal_domain = internal;
    out_domain = out;
    in_bits = internal_bits = out_bits = depth;
    in_max = internal_max = (1 << depth) - 1;
    if (same) {
        return 1;
    }
    if (internal == 1) {
        build_log_luts();
    } else {
        // In the linear domain in_max equals internal_max, so one loop fills both tables with
        // identity entries, 4096 each at 12 bits.
        lut_in.resize(static_cast<size_t>(in_max) + 1);
        lut_out.resize(static_cast<size_t>(internal_max) + 1);
        for (int32_t i = 0; i <= in_max; ++i) {
            lut_in[i] = lut_out[i] = static_cast<uint16_t>(i);
        }
    }
    tables_built_ = true;
    return 1;
}

namespace {

struct LogTables {
    std::vector<uint16_t> in;
    std::vector<uint16_t> out;
};

// Inputs below the knee of 255 pass through unchanged. Above it, log(i - 255 + 100) is stretched
// linearly so that i = 255 maps to 255 and i = in_max maps to internal_max. out inverts this: k =
// 0 gives exp(la) + 155 = 255, and k = span gives in_max. The bounds i <= in_max and i <=
// internal_max keep small tables in range.
LogTables computeLogTables(int32_t in_max, int32_t internal_max) {
    constexpr double kOffset = 100.0;
    constexpr int32_t kKnee = 255;
    LogTables tables;
    tables.in.resize(static_cast<size_t>(in_max) + 1);
    tables.out.resize(static_cast<size_t>(internal_max) + 1);
    const double la = std::log(kOffset);
    const double lb = std::log(in_max - kKnee + kOffset);
    const double span = internal_max - kKnee;
    for (int32_t i = 0; i < kKnee && i <= in_max; ++i) {
        tables.in[i] = static_cast<uint16_t>(i);
    }
    for (int32_t i = kKnee; i <= in_max; ++i) {
        tables.in[i] =
            to_u16((std::log(i - kKnee + kOffset) - la) / (lb - la) * span + kKnee + 0.5);
    }
    for (int32_t i = 0; i <= kKnee && i <= internal_max; ++i) {
        tables.out[i] = static_cast<uint16_t>(i);
    }
    for (int32_t k = 0; k <= internal_max - kKnee; ++k) {
        tables.out[kKnee + k] = to_u16(std::exp(k / span * (lb - la) + la) + kKnee - kOffset + 0.5);
    }
    return tables;
}

}  // namespace

// The log domain is always 16 bits deep, so its tables are computed once per
// process (130,000 logarithms and exponentials) and copied into each engine.
void debayer::build_log_luts() {
    if (in_max == 65535 && internal_max == 65535) {
        // A function-local static is initialized once and safely across threads. Each engine then
        // receives its own copy of the shared tables.
        static const LogTables sixteenBits = computeLogTables(65535, 65535);
        lut_in = sixteenBits.in;
        lut_out = sixteenBits.out;
        return;
    }
    LogTables tables = computeLogTables(in_max, internal_max);
    lut_in = std::move(tables.in);
    lut_out = std::move(tables.out);
}

// Samples beyond the input depth are limited to it, so no lookup leaves the
// table.
void debayer::split_bayer() {
    const uint16_t* lut = lut_in.data();
    const uint32_t top = static_cast<uint32_t>(in_max);
    // With a 10-bit input (in_max 1023), a stray sample of 4000 reads lut[1023].
    auto sample = [lut, top](uint16_t value) { return lut[std::min<uint32_t>(value, top)]; };
    for (uint32_t r = 0; r + 1 < height; r += 2) {
        // Even rows: green, red; odd rows: blue, green; the rest zero.
        const uint16_t* m0 = bayer->row(r);
        const uint16_t* m1 = bayer->row(r + 1);
        uint16_t* g0 = green->row(r);
        uint16_t* r0 = red->row(r);
        uint16_t* b1 = blue->row(r + 1);
        uint16_t* g1 = green->row(r + 1);
        for (uint32_t c = 0; c + 1 < width; c += 2) {
            g0[c] = sample(m0[c]);
            g0[c + 1] = 0;
            r0[c] = 0;
            r0[c + 1] = sample(m0[c + 1]);
        }
        for (uint32_t c = 0; c + 1 < width; c += 2) {
            b1[c] = sample(m1[c]);
            b1[c + 1] = 0;
            g1[c] = 0;
            g1[c + 1] = sample(m1[c + 1]);
        }
        // The GRBG mosaic has no blue sample on even rows and no red sample on odd rows, so those
        // whole rows are cleared.
        std::fill_n(blue->row(r), width, 0);
        std::fill_n(red->row(r + 1), width, 0);
    }
}

// Only the sampled site in each plane is written, with the raw value and no lut_in mapping or
// clamping. Every other sample keeps whatever it already holds.
void debayer::copy_bayer_samples() {
    for (uint32_t r = 0; r + 1 < height; r += 2) {
        const uint16_t* m0 = bayer->row(r);
        const uint16_t* m1 = bayer->row(r + 1);
        uint16_t* r0 = red->row(r);
        uint16_t* g0 = green->row(r);
        uint16_t* g1 = green->row(r + 1);
        uint16_t* b1 = blue->row(r + 1);
        for (uint32_t c = 0; c + 1 < width; c += 2) {
            g0[c] = m0[c];
            g1[c + 1] = m1[c + 1];
            r0[c + 1] = m0[c + 1];
            b1[c] = m1[c];
        }
    }
}

void debayer::apply_output_lut() {
    const uint16_t* lut = lut_out.data();
    const uint32_t top = static_cast<uint32_t>(internal_max);
    // The linear 16-bit domain maps every sample to itself.
    if (top == 65535 && lut_out.size() == 65536) {
        bool identity = true;
        for (uint32_t i = 0; i < 65536 && identity; ++i) {
            identity = lut[i] == i;
        }
        if (identity) {
            return;
        }
    }
    DebayerPlane* planes[] = {red, green, blue};
    for (DebayerPlane* plane : planes) {
        for (uint32_t r = 0; r < height; ++r) {
            uint16_t* row = plane->row(r);
            // When top is 65535, set_domains sized lut_out to 65536 entries, so any 16-bit sample
            // can index it without clamping.
            if (top == 65535) {
                // Every sample is inside a 65,536-entry table.
                for (uint32_t c = 0; c < width; ++c) {
                    row[c] = lut[row[c]];
                }
            } else {
                for (uint32_t c = 0; c < width; ++c) {
                    // For example, with a 12-bit table a sample of 5000 reads lut[4095].
                    row[c] = lut[std::min<uint32_t>(row[c], top)];
                }
            }
        }
    }
}

void debayer::release_tables() {
    // Swapping with an empty vector frees the memory, which clear() would keep. Resetting the flag
    // makes the next set_domains rebuild the tables even when the domains are unchanged.
    std::vector<uint16_t>().swap(lut_in);
    std::vector<uint16_t>().swap(lut_out);
    tables_built_ = false;
}
