/*
 * Demosaics 16-bit GRBG mosaics, either in place across the three planes of one image or into a
 * separate half-size or same-size output. The in-place Debayer* methods expect every plane to hold
 * the mosaic, as CopyBayerToRGB leaves it. They run green at the border, then green at the
 * interior red/blue sites, then two red/blue passes, because each pass reads what the earlier ones
 * wrote. Rows does the same work one row at a time from five mosaic rows, with optional AVX2
 * bodies for the second colour pass. Other steps expand the border, correct 12-bit crosstalk and
 * sharpen.
 */
#include "nodes/bayer/engines/DeBayer16.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "nodes/bayer/engines/CrossTalkTable.h"
#include "nodes/bayer/engines/DeBayer16Avx2.h"
#include "nodes/bayer/engines/SampleRows.h"

using BayerEngines::absDiff;
using BayerEngines::clampSample;
using BayerEngines::mirrorIndex;
using BayerEngines::SampleRows;
using Image = DeBayerBase::Image;

namespace {

// The three planes of an in-place operation, taken in colour order so that a
// missing plane throws the first colour that is absent.
struct RgbRows {
    explicit RgbRows(Image& image)
        : red(image.color(0)), green(image.color(1)), blue(image.color(2)) {}
    SampleRows red;
    SampleRows green;
    SampleRows blue;
};

// The in-place operations check all three planes before any step runs.
void requireThreePlanes(Image& image) {
    (void)RgbRows(image);
}

// Rounds half up: average2(3, 4) = 4 and average2(3, 3) = 3.
int32_t average2(int32_t a, int32_t b) {
    return (a + b + 1) >> 1;
}

// Green at the five rows around an interior site and the centre colour
// (plane 0, still the mosaic) at rows y-2, y, y+2. The sites read only green
// sites of the green rows, which hold the mosaic: a row's estimates may be
// written into the centre row itself or anywhere else.
struct GreenWindow {
    // Reads rows y-2..y+2, so callers keep y in 2..H-3.
    GreenWindow(const SampleRows& green, const SampleRows& mosaic, int32_t y)
        : up2(green.row(y - 2)),
          up1(green.row(y - 1)),
          centre(green.row(y)),
          down1(green.row(y + 1)),
          down2(green.row(y + 2)),
          mosaicUp2(mosaic.row(y - 2)),
          mosaicCentre(mosaic.row(y)),
          mosaicDown2(mosaic.row(y + 2)) {}
    // Mosaic rows y-2..y+2 serve as both.
    explicit GreenWindow(const uint16_t* const mosaic[5])
        : up2(mosaic[0]),
          up1(mosaic[1]),
          centre(mosaic[2]),
          down1(mosaic[3]),
          down2(mosaic[4]),
          mosaicUp2(mosaic[0]),
          mosaicCentre(mosaic[2]),
          mosaicDown2(mosaic[4]) {}

    // Rounded mean of the four green neighbours, with +2 before the shift. Example: 1, 2, 2, 2
    // gives (7 + 2) >> 2 = 2.
    int32_t average4(int32_t x) const {
        return (up1[x] + down1[x] + centre[x - 1] + centre[x + 1] + 2) >> 2;
    }
    int32_t averageHorizontal(int32_t x) const { return average2(centre[x - 1], centre[x + 1]); }
    int32_t averageVertical(int32_t x) const { return average2(up1[x], down1[x]); }
    // Second difference of the site's own colour, two columns apart, because the colour repeats
    // every second column. Its magnitude grows with curvature along the row.
    int32_t laplaceHorizontal(int32_t x) const {
        return mosaicCentre[x - 2] - 2 * mosaicCentre[x] + mosaicCentre[x + 2];
    }
    // The same second difference taken down the column, from rows y-2, y and y+2 of the mosaic.
    int32_t laplaceVertical(int32_t x) const {
        return mosaicDown2[x] - 2 * mosaicCentre[x] + mosaicUp2[x];
    }

    const uint16_t* up2;
    const uint16_t* up1;
    const uint16_t* centre;
    const uint16_t* down1;
    const uint16_t* down2;
    const uint16_t* mosaicUp2;
    const uint16_t* mosaicCentre;
    const uint16_t* mosaicDown2;
};

// Writes site(window, x) to out[x] at the red sites of an even row y or the
// blue sites of an odd one, away from the two columns at each side.
template <typename Site>
[[gnu::always_inline]] inline void interiorSitesOfRow(const GreenWindow& window, uint16_t* out,
                                                      int32_t y, int32_t width, Site site) {
    // Even rows have red at odd columns and odd rows have blue at even columns, so the first
    // column takes the site's parity. The bounds keep x-2 and x+2 inside the row. Example for
    // width 10: odd rows visit 2, 4, 6 and even rows visit 3, 5, 7.
    const bool oddRow = (y & 1) != 0;
    const int32_t last = oddRow ? width - 4 : width - 3;
    for (int32_t x = oddRow ? 2 : 3; x <= last; x += 2) {
        out[x] = static_cast<uint16_t>(site(window, x));
    }
}

// Calls site(window, x) at the red sites of even rows and the blue sites of
// odd rows, rows 2 to H-3. Every value the sites read is a green site or
// plane 0, which no site writes.
template <typename Site>
void forInteriorSites(const RgbRows& rows, Site site) {
    // Only rows 2..H-3 have the full five-row window. An image under 5 rows runs no iteration, and
    // narrow rows give an empty column range in interiorSitesOfRow.
    const int32_t height = rows.red.rows();
    const int32_t width = rows.red.cols();
    for (int32_t y = 2; y <= height - 3; ++y) {
        // Estimates go into the green plane's row y at non-green sites only. The window reads only
        // green sites and plane 0, so earlier writes never feed later sites.
        interiorSitesOfRow(GreenWindow(rows.green, rows.red, y), rows.green.row(y), y, width, site);
    }
}

// Horizontal gradient: twice the green step across the site, the colour's horizontal Laplacian,
// and the green steps beside the site in rows y-1 and y+1. At those columns the adjacent rows hold
// green.
[[gnu::always_inline]] inline int32_t horizontalActivity(const GreenWindow& w, int32_t x) {
    return 2 * absDiff(w.centre[x - 1], w.centre[x + 1]) + std::abs(w.laplaceHorizontal(x)) +
           absDiff(w.up1[x - 2], w.up1[x]) + absDiff(w.up1[x], w.up1[x + 2]) +
           absDiff(w.down1[x - 2], w.down1[x]) + absDiff(w.down1[x], w.down1[x + 2]);
}

// Vertical counterpart: twice the green step across the site, the vertical Laplacian, and the
// green steps down columns x-1 and x+1 over rows y-2..y+2.
[[gnu::always_inline]] inline int32_t verticalActivity(const GreenWindow& w, int32_t x) {
    return 2 * absDiff(w.up1[x], w.down1[x]) + std::abs(w.laplaceVertical(x)) +
           absDiff(w.up2[x - 1], w.centre[x - 1]) + absDiff(w.centre[x - 1], w.down2[x - 1]) +
           absDiff(w.up2[x + 1], w.centre[x + 1]) + absDiff(w.centre[x + 1], w.down2[x + 1]);
}

// All three candidates are formed and one is selected without a branch: the
// choice follows the image and would mispredict.
[[gnu::always_inline]] inline int32_t chooseNearestRel(const GreenWindow& w, int32_t x,
                                                       int32_t horizontal, int32_t vertical,
                                                       int threshold) {
    // A tie between the activities goes to the vertical average. Example with threshold 20,
    // horizontal 10 and vertical 30: they are not both below 20, and 10 < 30, so the horizontal
    // average is used.
    const int32_t directional =
        horizontal < vertical ? w.averageHorizontal(x) : w.averageVertical(x);
    const int32_t mean = w.average4(x);
    return (horizontal < threshold && vertical < threshold) ? mean : directional;
}

// The first red/blue pass on row y: the row's own colour c (red on even rows,
// blue on odd ones, holding the mosaic) at its green sites, from the finished
// green row g.
template <typename Estimate>
[[gnu::always_inline]] inline void ownColourOfRow(uint16_t* c, const uint16_t* g, int32_t y,
                                                  int32_t width, Estimate estimate) {
    // On even rows green sits at even columns and red at odd ones. Column 0 has no red to its
    // left, so it copies column 1. The loop stops at width-2 so that c[x+1] stays inside the row.
    if ((y & 1) == 0) {
        c[0] = c[1];
        for (int32_t x = 2; x <= width - 2; x += 2) {
            c[x] = estimate(g[x], c[x - 1], c[x + 1], g[x - 1], g[x + 1]);
        }
    } else {
        // On odd rows green sits at odd columns. The loop ends at width-3 so that c[x+1] stays
        // inside, and the last column copies its left neighbour.
        for (int32_t x = 1; x <= width - 3; x += 2) {
            c[x] = estimate(g[x], c[x - 1], c[x + 1], g[x - 1], g[x + 1]);
        }
        c[width - 1] = c[width - 2];
    }
}

// The second pass on a row: its other colour from that colour's rows above
// and below, which the first pass finished.
template <typename Estimate>
[[gnu::always_inline]] inline void otherColourOfRow(uint16_t* out, const uint16_t* above,
                                                    const uint16_t* below, const uint16_t* g,
                                                    const uint16_t* gAbove, const uint16_t* gBelow,
                                                    int32_t width, Estimate estimate) {
    // Every column is estimated here, green and non-green, from the colour in rows y-1 and y+1.
    // The first pass has completed those rows at every column.
    for (int32_t x = 0; x < width; ++x) {
        out[x] = estimate(g[x], above[x], below[x], gAbove[x], gBelow[x]);
    }
}

// The three red and blue passes; estimate(Gc, C1, C2, G1, G2) gives the
// sample between C1 and C2 (a lambda, so it is inlined into the loops).
template <typename Estimate>
void redBluePasses(const RgbRows& rows, Estimate estimate) {
    const int32_t height = rows.red.rows();
    const int32_t width = rows.red.cols();
    // Under two columns nothing is estimated, because ownColourOfRow reads c[1].
    if (width < 2) {
        return;
    }
    // The first pass must cover all rows before the second begins, since the second reads rows y-1
    // and y+1 of the other colour.
    for (int32_t y = 0; y < height; ++y) {
        const SampleRows& own = (y & 1) == 0 ? rows.red : rows.blue;
        ownColourOfRow(own.row(y), rows.green.row(y), y, width, estimate);
    }
    if (height < 2) {
        return;
    }
    // Row 0 has no row above, so its blue copies blue row 1, which the first pass filled as that
    // row's own colour.
    std::copy(rows.blue.row(1), rows.blue.row(1) + width, rows.blue.row(0));
    for (int32_t y = 1; y <= height - 2; ++y) {
        const SampleRows& plane = (y & 1) == 0 ? rows.blue : rows.red;
        otherColourOfRow(plane.row(y), plane.row(y - 1), plane.row(y + 1), rows.green.row(y),
                         rows.green.row(y - 1), rows.green.row(y + 1), width, estimate);
    }
    // The last row has no row below, so its red is copied from row height-2.
    std::copy(rows.red.row(height - 2), rows.red.row(height - 2) + width, rows.red.row(height - 1));
}

[[gnu::always_inline]] inline uint16_t estimateQ50(int32_t gc, int32_t c1, int32_t c2, int32_t g1,
                                                   int32_t g2) {
    // Starts from the rounded mean of c1 and c2. It adds a correction that is proportional to how
    // far the centre green is from the mean of g1 and g2, and is scaled by (196608 - g1 - g2) and
    // by the colour sum, then shifted right by 37. That product needs 64 bits. Example: gc equal
    // to the green mean gives zero correction, so c1 = 100 and c2 = 200 yield 150.
    const int64_t s = c1 + c2;
    const int64_t v =
        (static_cast<int64_t>(gc - ((g1 + g2 + 1) >> 1)) * (196608 - g1 - g2) * s) >> 37;
    return clampSample(v + ((s + 1) >> 1));
}

[[gnu::always_inline]] inline uint16_t estimateRatio(int32_t gc, int32_t c1, int32_t c2, int32_t g1,
                                                     int32_t g2) {
    // Uses the neighbour whose green is closer to the centre green for the ratio term. The result
    // averages that term with the plain mean of c1 and c2.
    const bool first = absDiff(g1, gc) < absDiff(g2, gc);
    const int64_t t = BayerEngines::boundedRatio(gc, first ? c1 : c2, first ? g1 : g2);
    return clampSample((((c1 + c2) >> 1) + t) / 2);
}

[[gnu::always_inline]] inline uint16_t estimateLaplace(int32_t gc, int32_t c1, int32_t c2,
                                                       int32_t g1, int32_t g2) {
    // Subtracts half the green second difference from the colour mean, and the division truncates
    // toward zero. Example: c1 = c2 = 100, g1 = g2 = 50 and gc = 60 give 100 - (-20) / 2 = 110.
    return clampSample(((c1 + c2) >> 1) - (g1 - 2 * gc + g2) / 2);
}

// The sites of a GRBG cell.
enum class Site { Green, Red, Blue };
Site siteAt(int32_t y, int32_t x) {
    // Green where row and column parity match. Otherwise it is red on even rows and blue on odd
    // rows, so (0,1) is red and (1,0) is blue.
    if (((y ^ x) & 1) == 0) {
        return Site::Green;
    }
    return (y & 1) == 0 ? Site::Red : Site::Blue;
}

ErrorValue checkHalfSize(const Image& output, const Image& mosaic) {
    // Widening to 64 bits keeps 2 * rows from overflowing int32.
    if (static_cast<int64_t>(mosaic.rows()) != 2 * static_cast<int64_t>(output.rows()) ||
        static_cast<int64_t>(mosaic.cols()) != 2 * static_cast<int64_t>(output.cols())) {
        return ErrorValue(
            "cannot debayer : output image size (%dx%d) is not half of input image size (%dx%d)",
            output.cols(), output.rows(), mosaic.cols(), mosaic.rows());
    }
    // The default ErrorValue is the no-error result that callers test with isError.
    return ErrorValue();
}

ErrorValue checkThreePlanes(const Image& output) {
    if (output.colors() < 3) {
        return ErrorValue("cannot debayer: output image has less than 3 color channels");
    }
    return ErrorValue();
}

// One input cell of a half-size operation.
struct Cell {
    int32_t greenRed;
    int32_t red;
    int32_t blue;
    int32_t greenBlue;
};

// Calls pixel(cell, i, j, outRed, outGreen, outBlue) for every output pixel.
template <typename Pixel>
void forHalfSizeCells(Image& output, const Image& mosaic, Pixel pixel) {
    // Output pixel (i, j) comes from mosaic rows 2i and 2i+1, columns 2j and 2j+1: green-red at
    // top left, red at top right, blue at bottom left, green-blue at bottom right. Red and blue
    // are copied directly. pixel receives the cell and the output row i, and returns green.
    // Callers check the exact half size first, so reads stay inside the mosaic.
    const SampleRows in(mosaic.color(0));
    const SampleRows red(output.color(0));
    const SampleRows green(output.color(1));
    const SampleRows blue(output.color(2));
    for (int32_t i = 0; i < output.rows(); ++i) {
        const uint16_t* even = in.row(2 * i);
        const uint16_t* odd = in.row(2 * i + 1);
        uint16_t* r = red.row(i);
        uint16_t* g = green.row(i);
        uint16_t* b = blue.row(i);
        for (int32_t j = 0; j < output.cols(); ++j) {
            const Cell cell{even[2 * j], even[2 * j + 1], odd[2 * j], odd[2 * j + 1]};
            r[j] = static_cast<uint16_t>(cell.red);
            b[j] = static_cast<uint16_t>(cell.blue);
            g[j] = pixel(cell, i);
        }
    }
}

// Float result to a sample: below 0 and NaN give 0, above 65535 gives 65535.
uint16_t floatToSample(float value) {
    // Every comparison with NaN is false, so NaN takes this branch along with zero and negatives.
    if (!(value > 0.0f)) {
        return 0;
    }
    if (value > 65535.0f) {
        return 65535;
    }
    // Truncates toward zero. DebayerBilinearHalf folds +0.5 into its constants so that this
    // rounds.
    return static_cast<uint16_t>(value);
}

#ifdef __SSE2__
// Per-plane multipliers and additive constants as DebayerBilinearHalf derives them. halfGreen is
// the green gain halved, because the two green samples of a cell are summed.
struct BilinearGains {
    float red;
    float halfGreen;
    float blue;
    float redConstant;
    float greenConstant;
    float blueConstant;
};

// floatToSample of eight floats: the maximum with 0 first (a NaN gives 0),
// then the minimum with 65535, truncated and packed.
inline __m128i floatsToSamples(__m128 low, __m128 high) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 top = _mm_set1_ps(65535.0f);
    const __m128i half = _mm_set1_epi32(32768);
    // The truncated values lie in 0..65535, but packs_epi32 saturates signed. Subtracting 32768
    // moves them into the signed range before packing, and the XOR with 0x8000 restores them.
    // Example: 65535 becomes 32767, packs to 0x7fff, and the XOR gives 0xffff.
    const __m128i a = _mm_sub_epi32(_mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(low, zero), top)), half);
    const __m128i b =
        _mm_sub_epi32(_mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(high, zero), top)), half);
    return _mm_xor_si128(_mm_packs_epi32(a, b), _mm_set1_epi16(static_cast<int16_t>(0x8000)));
}

// Eight outputs at a time, each product and sum rounded as the scalar loop
// rounds it; returns the first output left.
int32_t bilinearHalfRowSse2(const uint16_t* even, const uint16_t* odd, int32_t cols,
                            const BilinearGains& gains, uint16_t* r, uint16_t* g, uint16_t* b) {
    const __m128i lowHalf = _mm_set1_epi32(0xffff);
    const __m128 red = _mm_set1_ps(gains.red);
    const __m128 halfGreen = _mm_set1_ps(gains.halfGreen);
    const __m128 blue = _mm_set1_ps(gains.blue);
    const __m128 redConstant = _mm_set1_ps(gains.redConstant);
    const __m128 greenConstant = _mm_set1_ps(gains.greenConstant);
    const __m128 blueConstant = _mm_set1_ps(gains.blueConstant);
    int32_t j = 0;
    // Each step reads 16 samples of each mosaic row for 8 outputs. It stops while fewer than 8
    // outputs remain, and the caller's scalar loop finishes the row.
    for (; j + 8 <= cols; j += 8) {
        __m128 reds[2];
        __m128 greens[2];
        __m128 blues[2];
        for (int32_t h = 0; h < 2; ++h) {
            const __m128i top =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(even + 2 * j + 8 * h));
            const __m128i bottom =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(odd + 2 * j + 8 * h));
            // Even columns in the low halves of the 32-bit lanes, odd ones above.
            const __m128i greenRed = _mm_and_si128(top, lowHalf);
            // On little-endian lanes the odd column sits in the high 16 bits, so the top row
            // yields red and the bottom row green-blue by shifting.
            const __m128i redSite = _mm_srli_epi32(top, 16);
            const __m128i blueSite = _mm_and_si128(bottom, lowHalf);
            const __m128i greenBlue = _mm_srli_epi32(bottom, 16);
            reds[h] = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(redSite), red), redConstant);
            greens[h] = _mm_add_ps(
                _mm_mul_ps(_mm_cvtepi32_ps(_mm_add_epi32(greenRed, greenBlue)), halfGreen),
                greenConstant);
            blues[h] = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(blueSite), blue), blueConstant);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r + j), floatsToSamples(reds[0], reds[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(g + j), floatsToSamples(greens[0], greens[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + j), floatsToSamples(blues[0], blues[1]));
    }
    return j;
}
#endif

// Green at the non-green sites of an edge row (the first two and the last
// two) from its own green neighbours.
void fillGreenOfRow(uint16_t* g, int32_t y, int32_t width) {
    // Serves rows where the five-row window does not fit. Even rows have green at even columns and
    // fill odd ones, and the last column copies its left neighbour. Odd rows copy column 1 into
    // column 0 and fill even columns. Only green sites are read, so a repeated call gives the same
    // row.
    if ((y & 1) == 0) {
        for (int32_t x = 1; x <= width - 3; x += 2) {
            g[x] = static_cast<uint16_t>(average2(g[x - 1], g[x + 1]));
        }
        g[width - 1] = g[width - 2];
    } else {
        g[0] = g[1];
        for (int32_t x = 2; x <= width - 2; x += 2) {
            g[x] = static_cast<uint16_t>(average2(g[x - 1], g[x + 1]));
        }
    }
}

// Green at the non-green sites of an inner row's first and last column pairs,
// from the rows above and below.
void fillGreenEdgesOfRow(uint16_t* g, const uint16_t* above, const uint16_t* below, int32_t y,
                         int32_t width) {
    // Odd rows have blue at even columns and even rows have red at odd ones. For even widths these
    // are the two non-green columns at each side that interiorSitesOfRow skips. Rows y-1 and y+1
    // hold green at those columns.
    const int32_t left = (y & 1) != 0 ? 0 : 1;
    const int32_t right = (y & 1) != 0 ? width - 2 : width - 1;
    g[left] = static_cast<uint16_t>(average2(above[left], below[left]));
    g[right] = static_cast<uint16_t>(average2(above[right], below[right]));
}

// Sums green steps in each direction, without the Laplacian terms. When the two sums differ by
// less than threshold the site takes the four-neighbour mean. Example: 40 against 45 with
// threshold 10 gives the mean.
struct Q50Site {
    int threshold;
    [[gnu::always_inline]] int32_t operator()(const GreenWindow& w, int32_t x) const {
        const int32_t hg = 2 * absDiff(w.centre[x - 1], w.centre[x + 1]) +
                           absDiff(w.down1[x], w.down1[x + 2]) + absDiff(w.up1[x], w.up1[x + 2]) +
                           absDiff(w.down1[x - 2], w.down1[x]) + absDiff(w.up1[x - 2], w.up1[x]);
        const int32_t vg =
            2 * absDiff(w.up1[x], w.down1[x]) + absDiff(w.up2[x - 1], w.centre[x - 1]) +
            absDiff(w.centre[x - 1], w.down2[x - 1]) + absDiff(w.up2[x + 1], w.centre[x + 1]) +
            absDiff(w.centre[x + 1], w.down2[x + 1]);
        if (std::abs(hg - vg) < threshold) {
            return w.average4(x);
        }
        return hg < vg ? w.averageHorizontal(x) : w.averageVertical(x);
    }
};

// Function object rather than lambda so that Rows::ownColours can name the same site rule.
struct NearestRelSite {
    int threshold;
    [[gnu::always_inline]] int32_t operator()(const GreenWindow& w, int32_t x) const {
        return chooseNearestRel(w, x, horizontalActivity(w, x), verticalActivity(w, x), threshold);
    }
};

// Named wrappers let Rows pick an estimate by method while keeping the calls inlined.
struct Q50Estimate {
    [[gnu::always_inline]] uint16_t operator()(int32_t gc, int32_t c1, int32_t c2, int32_t g1,
                                               int32_t g2) const {
        return estimateQ50(gc, c1, c2, g1, g2);
    }
};

struct RatioEstimate {
    [[gnu::always_inline]] uint16_t operator()(int32_t gc, int32_t c1, int32_t c2, int32_t g1,
                                               int32_t g2) const {
        return estimateRatio(gc, c1, c2, g1, g2);
    }
};

}  // namespace

// Puts the mosaic into planes 1 and 2, which is the state the in-place passes read. An ErrorValue
// thrown by plane access or the copy is returned with a message added.
ErrorValue DeBayer<16>::CopyBayerToRGB(Image& image) const {
    try {
        const Brovik::matrix<unsigned short>& mosaic = image.color(0);
        Brovik::matcopy(image.color(1), mosaic);
        Brovik::matcopy(image.color(2), mosaic);
    } catch (ErrorValue& failure) {
        failure.addMessage("CopyBayerToRGB failed");
        return failure;
    }
    return ErrorValue();
}

ErrorValue DeBayer<16>::ExpandBorder4Pixel(const Image& source, Image& target,
                                           const Oxel::Memory::MemAllocator& allocator) const {
    // The border is even, so target position (r, c) maps to source (r-4, c-4) with the same row
    // and column parity, and the GRBG pattern is kept. Only plane 0 of the three resized planes is
    // written. Indices outside the source are mapped back by mirrorIndex.
    constexpr int32_t kBorder = 4;
    try {
        const SampleRows in(source.color(0));
        const int32_t rows = in.rows();
        const int32_t cols = in.cols();
        target.resize(3, rows + 2 * kBorder, cols + 2 * kBorder, Brovik::ImgAlignment(), allocator);
        const SampleRows out(target.color(0));
        for (int32_t r = 0; r < out.rows(); ++r) {
            const uint16_t* from = in.row(mirrorIndex(r - kBorder, rows));
            uint16_t* to = out.row(r);
            for (int32_t c = 0; c < kBorder; ++c) {
                to[c] = from[mirrorIndex(c - kBorder, cols)];
            }
            std::copy(from, from + cols, to + kBorder);
            for (int32_t c = cols + kBorder; c < out.cols(); ++c) {
                to[c] = from[mirrorIndex(c - kBorder, cols)];
            }
        }
    } catch (ErrorValue& failure) {
        failure.addMessage("ExpandBorder4Pixel failed");
        return failure;
    }
    return ErrorValue();
}

// Rows outside the image are ignored, so FillGreenBorder can pass height-2 and height-1 for very
// short images. Example: for height 1 the calls for rows 1 and -1 do nothing.
void DeBayer<16>::FillGreenRow(Image& image, int32_t y) {
    const SampleRows green(image.color(1));
    const int32_t width = green.cols();
    if (y < 0 || y >= green.rows() || width < 2) {
        return;
    }
    fillGreenOfRow(green.row(y), y, width);
}

void DeBayer<16>::FillGreenBorder(Image& image) {
    const SampleRows green(image.color(1));
    const int32_t height = green.rows();
    const int32_t width = green.cols();
    FillGreenRow(image, 0);
    FillGreenRow(image, 1);
    FillGreenRow(image, height - 2);
    FillGreenRow(image, height - 1);
    if (width < 2) {
        return;
    }
    // Inner rows get only their edge column pairs here. Their interior comes from the green
    // passes.
    for (int32_t y = 2; y <= height - 3; ++y) {
        fillGreenEdgesOfRow(green.row(y), green.row(y - 1), green.row(y + 1), y, width);
    }
}

void DeBayer<16>::GreenQ50(Image& image, int threshold) {
    const RgbRows rows(image);
    // Images under 5x5 keep only the border green.
    if (rows.red.rows() < 5 || rows.red.cols() < 5) {
        return;
    }
    forInteriorSites(rows, Q50Site{threshold});
}

void DeBayer<16>::GreenNearestRel(Image& image, int threshold) {
    const RgbRows rows(image);
    // No size check is needed, because forInteriorSites runs no row under 5 rows and no site in
    // rows under 6 columns.
    forInteriorSites(rows, NearestRelSite{threshold});
}

void DeBayer<16>::GreenNearestRelFast(Image& image, int threshold) {
    const RgbRows rows(image);
    const int32_t height = rows.red.rows();
    const int32_t width = rows.red.cols();
    if (height < 5) {
        return;
    }
    // |G(r, c) - G(r, c+2)| at the green sites of rows y-1, y and y+1, each
    // computed once; the buffer stays with the thread so warm calls allocate
    // nothing.
    thread_local std::vector<int32_t> differences;
    // A ring of three rows indexed by r % 3 keeps rows y-1, y and y+1 available. Each row's
    // differences are computed once and reused by three window positions. The buffer only grows.
    const size_t needed = 3 * static_cast<size_t>(width);
    if (differences.size() < needed) {
        differences.resize(needed);
    }
    auto differenceRow = [&](int32_t r) { return differences.data() + (r % 3) * width; };
    auto fillDifferences = [&](int32_t r) {
        const uint16_t* g = rows.green.row(r);
        int32_t* d = differenceRow(r);
        // Starting at r & 1 places d[c] at the green sites of row r, since green shares the row's
        // parity.
        for (int32_t c = r & 1; c <= width - 3; c += 2) {
            d[c] = absDiff(g[c], g[c + 2]);
        }
    };
    // Rows 1 and 2 are filled first, so each iteration only needs to add row y+1.
    fillDifferences(1);
    fillDifferences(2);
    for (int32_t y = 2; y <= height - 3; ++y) {
        fillDifferences(y + 1);
        const GreenWindow w(rows.green, rows.red, y);
        uint16_t* out = rows.green.row(y);
        const int32_t* above = differenceRow(y - 1);
        const int32_t* centre = differenceRow(y);
        const int32_t* below = differenceRow(y + 1);
        const bool oddRow = (y & 1) != 0;
        const int32_t first = oddRow ? 2 : 3;
        const int32_t last = oddRow ? width - 4 : width - 3;
        // Narrow rows have no interior site.
        if (first > last) {
            continue;
        }
        // The column-x+1 terms of one site are the column-x-1 terms of the next.
        int32_t leftColumn = absDiff(w.up2[first - 1], w.centre[first - 1]) +
                             absDiff(w.centre[first - 1], w.down2[first - 1]);
        for (int32_t x = first; x <= last; x += 2) {
            const int32_t rightColumn =
                absDiff(w.up2[x + 1], w.centre[x + 1]) + absDiff(w.centre[x + 1], w.down2[x + 1]);
            // From the cached differences these sums equal horizontalActivity and verticalActivity
            // term by term, so the result matches GreenNearestRel. Writes touch only non-green
            // sites, which the differences never read.
            const int32_t horizontal = 2 * centre[x - 1] + std::abs(w.laplaceHorizontal(x)) +
                                       above[x - 2] + above[x] + below[x - 2] + below[x];
            const int32_t vertical = 2 * absDiff(w.up1[x], w.down1[x]) +
                                     std::abs(w.laplaceVertical(x)) + leftColumn + rightColumn;
            out[x] = static_cast<uint16_t>(chooseNearestRel(w, x, horizontal, vertical, threshold));
            // Site x+2 has column x+1 as its left column.
            leftColumn = rightColumn;
        }
    }
}

void DeBayer<16>::GreenLaplace(Image& image, int threshold) {
    const RgbRows rows(image);
    // Chooses only from the colour Laplacians. Both under threshold gives the four-neighbour mean,
    // and a tie gives the vertical average.
    forInteriorSites(rows, [threshold](const GreenWindow& w, int32_t x) {
        const int32_t horizontal = std::abs(w.laplaceHorizontal(x));
        const int32_t vertical = std::abs(w.laplaceVertical(x));
        if (horizontal < threshold && vertical < threshold) {
            return w.average4(x);
        }
        return horizontal < vertical ? w.averageHorizontal(x) : w.averageVertical(x);
    });
}

void DeBayer<16>::RedBlueQ50(Image& image) {
    redBluePasses(RgbRows(image), [](int32_t gc, int32_t c1, int32_t c2, int32_t g1, int32_t g2) {
        return estimateQ50(gc, c1, c2, g1, g2);
    });
}

void DeBayer<16>::RedBlueRatio(Image& image) {
    redBluePasses(RgbRows(image), [](int32_t gc, int32_t c1, int32_t c2, int32_t g1, int32_t g2) {
        return estimateRatio(gc, c1, c2, g1, g2);
    });
}

void DeBayer<16>::RedBlueLaplace(Image& image) {
    redBluePasses(RgbRows(image), [](int32_t gc, int32_t c1, int32_t c2, int32_t g1, int32_t g2) {
        return estimateLaplace(gc, c1, c2, g1, g2);
    });
}

void DeBayer<16>::CorrectCrossTalk12(Image& image) {
    const RgbRows rows(image);
    const int32_t height = rows.red.rows();
    const int32_t width = rows.red.cols();
    if (height < 5) {
        return;
    }
    constexpr int32_t kLimit = 4095;
    // Out-of-range bins (only reachable with samples above 12 bits) correct nothing.
    auto coefficient = [](int32_t difference, int32_t k) {
        // Trace: a difference of 0 gives 4127 >> 6 = 64, the zero bin. A difference of 256 gives
        // (128 + 4127) >> 6 = 66.
        const int32_t row = (((difference + 1) / 2) + 4127) >> 6;
        if (k < 0 || k >= kCrossTalkColumns || row < 0 || row >= kCrossTalkRows) {
            return 0.0;
        }
        return CrossTalkTable[row][k];
    };
    auto corrected = [](int32_t green, double correction) {
        // Adds the correction and truncates toward zero, then clamps with clampSample to the
        // 12-bit limit.
        return clampSample(static_cast<int64_t>(green + correction), kLimit);
    };
    const SampleRows& m = rows.red;
    // Steps by 2x2 cells with green-red at (y, x) and green-blue at (y+1, x+1), keeping all
    // neighbours inside the image. Reads come from plane 0 and writes go to plane 1, so cell order
    // does not matter.
    for (int32_t y = 2; y < height - 2; y += 2) {
        for (int32_t x = 2; x < width - 2; x += 2) {
            const int32_t greenRed = m(y, x);
            const int32_t greenBlue = m(y + 1, x + 1);
            // Column bin of green-red minus green-blue. Example: 0 gives (4111 >> 5) - 121 = 7 and
            // 32 gives 8.
            const int32_t k = ((greenRed - greenBlue + 4111) >> 5) - 121;
            // d1 is the red pair beside green-red minus the blue pair above and below it. d2 is
            // the red pair above and below green-blue minus the blue pair beside it.
            const int32_t d1 = m(y, x - 1) + m(y, x + 1) - m(y - 1, x) - m(y + 1, x);
            const int32_t d2 = m(y, x + 1) + m(y + 2, x + 1) - m(y + 1, x) - m(y + 1, x + 2);
            rows.green(y, x) = corrected(greenRed, d1 * coefficient(d1, k));
            rows.green(y + 1, x + 1) = corrected(greenBlue, -(d2 * coefficient(d2, k)));
        }
    }
}

void DeBayer<16>::SharpenGreen12(Image& image) {
    const RgbRows rows(image);
    const int32_t height = rows.red.rows();
    const int32_t width = rows.red.cols();
    constexpr int64_t kLimit = 4095;
    for (int32_t y = 2; y <= height - 3; ++y) {
        uint16_t* g = rows.green.row(y);
        const uint16_t* above = rows.green.row(y - 1);
        const uint16_t* below = rows.green.row(y + 1);
        uint16_t* r = rows.red.row(y);
        uint16_t* b = rows.blue.row(y);
        for (int32_t x = 2; x <= width - 3; ++x) {
            const int64_t centre = g[x];
            // 64-bit: 16-bit samples would overflow the product in 32 bits.
            const int64_t laplace = 4 * centre - g[x - 1] - above[x] - g[x + 1] - below[x];
            // The centre multiplies the Laplacian, so bright sites get stronger adjustments.
            const int64_t v = (centre * laplace) / 512 + laplace;
            int64_t d;
            // Positive values are reduced by 8 and have a dead zone, and beyond 32 they grow at an
            // eighth of the rate. Example: v = 400 gives a = 50, then 50 / 8 + 32 = 38, so d = 30.
            // v = 40 gives d = 0. Negative values use v / 2 and compress below -64. Example: v =
            // -200 gives -100, then -12 - 64 = -76, so d = -68.
            if (v > 0) {
                int64_t a = v / 8;
                if (a > 32) {
                    a = a / 8 + 32;
                }
                d = a - 8 > 0 ? a - 8 : 0;
            } else {
                int64_t a = v / 2;
                if (a < -64) {
                    a = a / 8 - 64;
                }
                d = a + 8 < 0 ? a + 8 : 0;
            }
            // The adjustment goes to red and blue. Green only clamps to 4095.
            r[x] = clampSample(r[x] + d, kLimit);
            b[x] = clampSample(b[x] + d, kLimit);
            g[x] = static_cast<uint16_t>(centre < kLimit ? centre : kLimit);
        }
    }
}

// The AVX2 availability is read once at construction and reused for every row.
DeBayer<16>::Rows::Rows(Method method, int threshold, Image& output)
    : method_(method),
      threshold_(threshold),
      red_(output.color(0)),
      green_(output.color(1)),
      blue_(output.color(2)),
      vectorBodies_(debayer16_avx2::available()) {}

// Row y is built from mosaic rows y-2..y+2, with mosaic[2] as row y. Green is read through the
// mosaic rows themselves, so only row y of each plane is written. otherColour(y) reads rows y-1
// and y+1 from here, so ownColours must have run on them first. Any method other than Q50 uses the
// NearestRel site and the ratio estimate.
void DeBayer<16>::Rows::ownColours(int32_t y, const uint16_t* const mosaic[5]) const {
    const int32_t height = green_.rows();
    const int32_t width = green_.cols();
    uint16_t* g = green_.row(y);
    uint16_t* own = ((y & 1) == 0 ? red_ : blue_).row(y);
    // Both planes start from the mosaic row, so green and own-colour sites hold their samples
    // before the estimates read them.
    std::copy(mosaic[2], mosaic[2] + width, g);
    std::copy(mosaic[2], mosaic[2] + width, own);
    if (width < 2) {
        return;
    }
    // Rows without a full five-row window use the neighbour-only fill.
    if (y < 2 || y > height - 3) {
        fillGreenOfRow(g, y, width);
    } else {
        fillGreenEdgesOfRow(g, mosaic[1], mosaic[3], y, width);
        const GreenWindow window(mosaic);
        if (method_ == Method::Q50) {
            interiorSitesOfRow(window, g, y, width, Q50Site{threshold_});
        } else {
            interiorSitesOfRow(window, g, y, width, NearestRelSite{threshold_});
        }
    }
    if (method_ == Method::Q50) {
        ownColourOfRow(own, g, y, width, Q50Estimate{});
    } else {
        ownColourOfRow(own, g, y, width, RatioEstimate{});
    }
}

void DeBayer<16>::Rows::otherColour(int32_t y) const {
    const int32_t height = green_.rows();
    const int32_t width = green_.cols();
    if (width < 2) {
        return;
    }
    const SampleRows& plane = (y & 1) == 0 ? blue_ : red_;
    uint16_t* out = plane.row(y);
    // Row 0 has no row above and the last row none below, so each copies an adjacent row instead
    // of estimating.
    if (y == 0) {
        std::copy(blue_.row(1), blue_.row(1) + width, out);
        return;
    }
    if (y == height - 1) {
        std::copy(red_.row(y - 1), red_.row(y - 1) + width, out);
        return;
    }
    const uint16_t* above = plane.row(y - 1);
    const uint16_t* below = plane.row(y + 1);
    const uint16_t* g = green_.row(y);
    const uint16_t* gAbove = green_.row(y - 1);
    const uint16_t* gBelow = green_.row(y + 1);
    int32_t done = 0;
    // The AVX2 body returns how many columns it finished. The scalar estimate continues from that
    // column, so every column is written once.
    if (vectorBodies_) {
        done = method_ == Method::Q50
                   ? debayer16_avx2::otherColourQ50(out, above, below, g, gAbove, gBelow, width)
                   : debayer16_avx2::otherColourRatio(out, above, below, g, gAbove, gBelow, width);
    }
    if (method_ == Method::Q50) {
        otherColourOfRow(out + done, above + done, below + done, g + done, gAbove + done,
                         gBelow + done, width - done, Q50Estimate{});
    } else {
        otherColourOfRow(out + done, above + done, below + done, g + done, gAbove + done,
                         gBelow + done, width - done, RatioEstimate{});
    }
}

ErrorValue DeBayer<16>::DebayerQ50(Image& image, int threshold, bool /*borderHandling*/) const {
    // RgbRows touches all three planes before any step changes the image. Both green steps must
    // finish before RedBlueQ50, which reads green at every site.
    requireThreePlanes(image);
    FillGreenBorder(image);
    GreenQ50(image, threshold);
    RedBlueQ50(image);
    return ErrorValue();
}

ErrorValue DeBayer<16>::DebayerNearestRelXTalk(Image& image, int threshold,
                                               bool correctCrossTalk) const {
    requireThreePlanes(image);
    // Crosstalk correction runs first so that its corrected greens feed every later step.
    // Sharpening runs last, because it adjusts red and blue from the finished green.
    if (correctCrossTalk) {
        CorrectCrossTalk12(image);
    }
    FillGreenBorder(image);
    GreenNearestRel(image, threshold);
    RedBlueQ50(image);
    SharpenGreen12(image);
    return ErrorValue();
}

// Uses the Laplacian rules for both green and red/blue.
ErrorValue DeBayer<16>::DebayerLaplace(Image& image, int threshold) const {
    requireThreePlanes(image);
    FillGreenBorder(image);
    GreenLaplace(image, threshold);
    RedBlueLaplace(image);
    return ErrorValue();
}

ErrorValue DeBayer<16>::DebayerNearestRel(Image& image, int threshold) const {
    requireThreePlanes(image);
    FillGreenBorder(image);
    GreenNearestRel(image, threshold);
    RedBlueRatio(image);
    return ErrorValue();
}

// Same output as DebayerNearestRel; only the green step caches differences.
ErrorValue DeBayer<16>::DebayerNearestRelFast(Image& image, int threshold) const {
    requireThreePlanes(image);
    FillGreenBorder(image);
    GreenNearestRelFast(image, threshold);
    RedBlueRatio(image);
    return ErrorValue();
}

ErrorValue DeBayer<16>::SeparateBayerColors(Image& image) const {
    const RgbRows rows(image);
    for (int32_t y = 0; y < rows.red.rows(); ++y) {
        uint16_t* r = rows.red.row(y);
        uint16_t* g = rows.green.row(y);
        uint16_t* b = rows.blue.row(y);
        for (int32_t x = 0; x < rows.red.cols(); ++x) {
            switch (siteAt(y, x)) {
                case Site::Green:
                    // Each site keeps only the plane of its own colour and zeros the other two.
                    r[x] = b[x] = 0;
                    break;
                case Site::Red:
                    g[x] = b[x] = 0;
                    break;
                case Site::Blue:
                    r[x] = g[x] = 0;
                    break;
            }
        }
    }
    return ErrorValue();
}

ErrorValue DeBayer<16>::DebayerBilinearHalf(Image& output, const Image& mosaic, double gainRed,
                                            double gainGreen, double gainBlue, int offset) const {
    ErrorValue failure = checkHalfSize(output, mosaic);
    // An empty output passes the size check and returns with no error.
    if (failure.isError() || output.rows() == 0) {
        return failure;
    }
    failure = checkThreePlanes(output);
    if (failure.isError()) {
        return failure;
    }
    const float red = static_cast<float>(gainRed);
    const float green = static_cast<float>(gainGreen);
    const float blue = static_cast<float>(gainBlue);
    // The offset goes through float before widening, matching the float gains.
    const double pivot = static_cast<float>(offset);
    // The gains pivot about the offset: a sample equal to it keeps its value.
    const float redConstant = static_cast<float>((1.0 - red) * pivot + 0.5);
    const float greenConstant = static_cast<float>((1.0 - green) * pivot + 0.5);
    const float blueConstant = static_cast<float>((1.0 - blue) * pivot + 0.5);
    const float halfGreen = green * 0.5f;

    const SampleRows in(mosaic.color(0));
    const SampleRows outRed(output.color(0));
    const SampleRows outGreen(output.color(1));
    const SampleRows outBlue(output.color(2));
    for (int32_t i = 0; i < output.rows(); ++i) {
        const uint16_t* even = in.row(2 * i);
        const uint16_t* odd = in.row(2 * i + 1);
        uint16_t* r = outRed.row(i);
        uint16_t* g = outGreen.row(i);
        uint16_t* b = outBlue.row(i);
        int32_t j = 0;
#ifdef __SSE2__
        j = bilinearHalfRowSse2(
            even, odd, output.cols(),
            BilinearGains{red, halfGreen, blue, redConstant, greenConstant, blueConstant}, r, g, b);
#endif
        for (; j < output.cols(); ++j) {
            const float greenSum = static_cast<float>(even[2 * j] + odd[2 * j + 1]);
            r[j] = floatToSample(static_cast<float>(even[2 * j + 1]) * red + redConstant);
            g[j] = floatToSample(greenSum * halfGreen + greenConstant);
            b[j] = floatToSample(static_cast<float>(odd[2 * j]) * blue + blueConstant);
        }
    }
    return ErrorValue();
}

ErrorValue DeBayer<16>::DebayerHalfSize(Image& output, const Image& mosaic) const {
    ErrorValue failure = checkHalfSize(output, mosaic);
    if (failure.isError() || output.rows() == 0) {
        return failure;
    }
    failure = checkThreePlanes(output);
    if (failure.isError()) {
        return failure;
    }
    forHalfSizeCells(output, mosaic, [](const Cell& cell, int32_t) {
        // Rounded mean of the two green samples.
        return static_cast<uint16_t>((cell.greenBlue + cell.greenRed + 1) >> 1);
    });
    return ErrorValue();
}

ErrorValue DeBayer<16>::DebayerSeparateHalf(Image& output, const Image& mosaic, double greenWeight,
                                            bool alternating) const {
    ErrorValue failure = checkHalfSize(output, mosaic);
    if (failure.isError() || output.rows() == 0) {
        return failure;
    }
    failure = checkThreePlanes(output);
    if (failure.isError()) {
        return failure;
    }
    // Alternating at 0.5 is treated the same as mixing. A NaN weight fails the range test, because
    // both comparisons are false.
    const bool mixed = !alternating || greenWeight == 0.5;
    if (mixed && !(greenWeight >= 0.0 && greenWeight <= 1.0)) {
        return ErrorValue(
            "invalid value %f of weight of red/green pixels (must be between 0.0 and 1.0",
            greenWeight);
    }
    if (!mixed && greenWeight != 0.0 && greenWeight != 1.0) {
        return ErrorValue("arbitrary alternating weight is currently not implemented");
    }
    if (!mixed) {
        // Even output rows take green-red at weight 0 and green-blue at weight 1,
        // odd rows the other one. Every row is written, the last of an odd
        // count by the even-row rule.
        const bool evenTakesGreenRed = greenWeight == 0.0;
        forHalfSizeCells(output, mosaic, [evenTakesGreenRed](const Cell& cell, int32_t i) {
            const bool greenRed = ((i & 1) == 0) == evenTakesGreenRed;
            return static_cast<uint16_t>(greenRed ? cell.greenRed : cell.greenBlue);
        });
    } else if (greenWeight == 0.5) {
        forHalfSizeCells(output, mosaic, [](const Cell& cell, int32_t) {
            // Plain mean that truncates, with no +1 as in DebayerHalfSize.
            return static_cast<uint16_t>((cell.greenBlue + cell.greenRed) >> 1);
        });
    } else if (greenWeight == 1.0) {
        forHalfSizeCells(output, mosaic,
                         [](const Cell& cell, int32_t) { return uint16_t(cell.greenRed); });
    } else if (greenWeight == 0.0) {
        forHalfSizeCells(output, mosaic,
                         [](const Cell& cell, int32_t) { return uint16_t(cell.greenBlue); });
    } else {
        // Weight in 13-bit fixed point, truncated. Example: 0.25 gives k = 2048, so green-blue 100
        // and green-red 200 give (614400 + 409600) >> 13 = 125.
        const int32_t k = static_cast<int32_t>(greenWeight * 8192);
        forHalfSizeCells(output, mosaic, [k](const Cell& cell, int32_t) {
            return clampSample((cell.greenBlue * (8192 - k) + cell.greenRed * k) >> 13);
        });
    }
    return ErrorValue();
}

ErrorValue DeBayer<16>::DebayerVerySimple(Image& output, const Image& mosaic) const {
    if (output.rows() != mosaic.rows() || output.cols() != mosaic.cols()) {
        return ErrorValue(
            "cannot debayer : output image size (%dx%d) differs from input image size (%dx%d)",
            output.cols(), output.rows(), mosaic.cols(), mosaic.rows());
    }
    // Fewer than two rows hold no full cell, so nothing is written and no error is returned.
    if (mosaic.rows() < 2) {
        return ErrorValue();
    }
    ErrorValue failure = checkThreePlanes(output);
    if (failure.isError()) {
        return failure;
    }
    const SampleRows in(mosaic.color(0));
    // Plane 0 takes the cell's red sample, plane 1 its green-red, plane 2 its blue.
    const SampleRows planes[3] = {SampleRows(output.color(0)), SampleRows(output.color(1)),
                                  SampleRows(output.color(2))};
    const int32_t sourceRow[3] = {0, 0, 1};
    const int32_t sourceColumn[3] = {1, 0, 0};
    // An odd last column, and an odd last row (from the loop bound), belong to no cell and are not
    // written.
    const int32_t cells = in.cols() / 2;
    for (int32_t y = 0; y < in.rows() - 1; y += 2) {
        for (int32_t p = 0; p < 3; ++p) {
            const uint16_t* from = in.row(y + sourceRow[p]) + sourceColumn[p];
            uint16_t* top = planes[p].row(y);
            uint16_t* bottom = planes[p].row(y + 1);
            int32_t j = 0;
#ifdef __SSE2__
            // Four cells at a time: the even samples of eight, each twice. The
            // loads stay inside the row (the last one ends at its column 2j + 7
            // from `from`).
            for (; 2 * j + 8 + sourceColumn[p] <= in.cols(); j += 4) {
                __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 2 * j));
                // Shuffle control 0xa0 copies words 0 and 2 of each four-word half over words 1
                // and 3. Each cell's sample then fills both columns of its block.
                value = _mm_shufflehi_epi16(_mm_shufflelo_epi16(value, 0xa0), 0xa0);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(top + 2 * j), value);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(bottom + 2 * j), value);
            }
#endif
            for (; j < cells; ++j) {
                const uint16_t value = from[2 * j];
                // Each cell's sample fills its whole 2x2 block in the plane.
                top[2 * j] = top[2 * j + 1] = bottom[2 * j] = bottom[2 * j + 1] = value;
            }
        }
    }
    return ErrorValue();
}
