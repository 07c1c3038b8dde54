/*
 * Demosaics a GRBG mosaic in place on three planes that each start as a copy of it. The green step
 * first fills the two top and bottom rows and the two outer columns on each side by averages. It
 * then estimates each inner missing green along the lower of a horizontal and a vertical gradient,
 * or as the four-neighbour mean in flat areas. The red/blue step fills red on even rows and blue
 * on odd rows along each row, then the other colour down each column, all from ratio estimates
 * against the finished greens. So the green step has to run first.
 */
#include "nodes/bayer/engines/DebayerNearestRel12bitOrig.h"

#include <algorithm>
#include <cstdlib>

#include "nodes/bayer/engines/SampleRows.h"

using BayerEngines::absDiff;
using BayerEngines::clampSample;
using BayerEngines::SampleRows;
using Image = Brovik::img<unsigned short>;

namespace {

int32_t validLimit(int32_t limit) {
    return std::clamp<int32_t>(limit, 0, 65535);
}

int32_t average2(int32_t a, int32_t b) {
    // Rounds halves up: 3 and 4 give 4.
    return (a + b + 1) >> 1;
}

// The ratio estimate between a and b (before and after the position) with the
// greens ga, g, gb; the product is formed wide so 16-bit samples do not wrap.
uint16_t ratioEstimate(int32_t a, int32_t b, int32_t ga, int32_t g, int32_t gb, int32_t limit) {
    // The side whose green is nearer the centre green supplies the ratio, and equal distances
    // choose the after side. The result averages the neighbours' mean with q: for neighbours 100
    // and 200 it is (150 + q) / 2 before the limit.
    const bool before = absDiff(ga, g) < absDiff(gb, g);
    const int64_t q = BayerEngines::boundedRatio(g, before ? a : b, before ? ga : gb);
    return clampSample((((a + b) >> 1) + q) / 2, limit);
}

}  // namespace

void GreenRowFill12bitOrig(Image& image, int32_t row) {
    const SampleRows green(image.color(1));
    const int32_t width = green.cols();
    // Rows outside the plane are ignored, so the calls for height - 2 and height - 1 on a one-row
    // image do nothing.
    if (row < 0 || row >= green.rows() || width < 2) {
        return;
    }
    uint16_t* g = green.row(row);
    // Even rows hold green at even columns and odd rows at odd columns, as in GRBG.
    const bool odd = (row & 1) != 0;
    if (odd) {
        g[0] = g[1];
    }
    // For width 6 on an even row, columns 1 and 3 are averaged and column 5 copies column 4. On an
    // odd row, column 0 copies column 1 and columns 2 and 4 are averaged.
    for (int32_t k = odd ? 2 : 1; k < width - 1; k += 2) {
        g[k] = static_cast<uint16_t>(average2(g[k - 1], g[k + 1]));
    }
    if (!odd) {
        g[width - 1] = g[width - 2];
    }
}

void GreenBorder12bitOrig(Image& image) {
    const SampleRows green(image.color(1));
    const int32_t width = green.cols();
    if (width < 2) {
        return;
    }
    // Averages the green sites directly above and below, which lie on rows of the other parity.
    auto fillFromRows = [&](int32_t r, int32_t c) {
        green(r, c) = static_cast<uint16_t>(average2(green(r - 1, c), green(r + 1, c)));
    };
    // Covers columns 0, 1, width - 2 and width - 1 of rows 2 to rows - 3, which the inner loop of
    // GreenNearestRel12bitOrig leaves out.
    for (int32_t r = 2; r <= green.rows() - 4; r += 2) {
        fillFromRows(r, 1);
        fillFromRows(r + 1, 0);
        fillFromRows(r, width - 1);
        fillFromRows(r + 1, width - 2);
    }
}

void GreenNearestRel12bitOrig(Image& image, int threshold, int32_t limit) {
    const SampleRows mosaic(image.color(0));
    const SampleRows green(image.color(1));
    image.color(2);  // the red/blue step needs it; fail before writing
    limit = validLimit(limit);
    const int32_t height = mosaic.rows();
    const int32_t width = mosaic.cols();
    // The two top and two bottom rows are filled along their rows here, since the inner estimate
    // reads two rows up and two rows down.
    GreenRowFill12bitOrig(image, 0);
    GreenRowFill12bitOrig(image, 1);
    GreenRowFill12bitOrig(image, height - 2);
    GreenRowFill12bitOrig(image, height - 1);
    GreenBorder12bitOrig(image);
    for (int32_t r = 2; r <= height - 3; ++r) {
        const uint16_t* up2 = green.row(r - 2);
        const uint16_t* up1 = green.row(r - 1);
        uint16_t* centre = green.row(r);
        const uint16_t* down1 = green.row(r + 1);
        const uint16_t* down2 = green.row(r + 2);
        const uint16_t* m = mosaic.row(r);
        const uint16_t* mUp = mosaic.row(r - 2);
        const uint16_t* mDown = mosaic.row(r + 2);
        const bool odd = (r & 1) != 0;
        const int32_t last = odd ? width - 4 : width - 3;
        // Odd rows miss green at even columns and even rows at odd columns; the upper limits keep
        // c + 2 inside the row.
        for (int32_t c = odd ? 2 : 3; c <= last; c += 2) {
            // Every green sample read here is a green site of the mosaic, so the in-place writes
            // to centre never feed a later estimate. Plane 0 still holds the unchanged mosaic at
            // this point.
            const int32_t horizontal =
                absDiff(down1[c], down1[c + 2]) + std::abs(m[c - 2] - 2 * m[c] + m[c + 2]) +
                absDiff(up1[c - 2], up1[c]) + 2 * absDiff(centre[c - 1], centre[c + 1]) +
                absDiff(up1[c], up1[c + 2]) + absDiff(down1[c - 2], down1[c]);
            const int32_t vertical =
                absDiff(centre[c - 1], down2[c - 1]) + absDiff(centre[c + 1], down2[c + 1]) +
                std::abs(mDown[c] - 2 * m[c] + mUp[c]) + absDiff(up2[c + 1], centre[c + 1]) +
                2 * absDiff(up1[c], down1[c]) + absDiff(up2[c - 1], centre[c - 1]);
            // Both gradients below threshold count as flat. Otherwise the lower gradient picks the
            // direction, and a tie goes vertical.
            if (horizontal < threshold && vertical < threshold) {
                // The four-neighbour mean is not limited.
                centre[c] = static_cast<uint16_t>(
                    (centre[c - 1] + centre[c + 1] + up1[c] + down1[c] + 2) / 4);
            } else if (horizontal < vertical) {
                centre[c] = clampSample((centre[c - 1] + centre[c + 1] + 1) / 2, limit);
            } else {
                centre[c] = clampSample((up1[c] + down1[c] + 1) / 2, limit);
            }
        }
    }
}

void RedBlueRatio12bitOrig(Image& image, int32_t limit) {
    const SampleRows red(image.color(0));
    const SampleRows green(image.color(1));
    const SampleRows blue(image.color(2));
    limit = validLimit(limit);
    const int32_t height = red.rows();
    const int32_t width = red.cols();
    if (width < 2) {
        return;
    }
    // Even rows get red at even columns, between the odd-column red sites. Odd rows get blue at
    // odd columns, between the even-column blue sites. The first or last column copies its
    // neighbour.
    for (int32_t r = 0; r < height; ++r) {
        const uint16_t* g = green.row(r);
        if ((r & 1) == 0) {
            uint16_t* x = red.row(r);
            x[0] = x[1];
            for (int32_t c = 2; c <= width - 2; c += 2) {
                x[c] = ratioEstimate(x[c - 1], x[c + 1], g[c - 1], g[c], g[c + 1], limit);
            }
        } else {
            uint16_t* x = blue.row(r);
            for (int32_t c = 1; c <= width - 3; c += 2) {
                x[c] = ratioEstimate(x[c - 1], x[c + 1], g[c - 1], g[c], g[c + 1], limit);
            }
            x[width - 1] = x[width - 2];
        }
    }
    if (height < 2) {
        return;
    }
    // Row 0 has no row above it, so it takes blue from row 1.
    std::copy(blue.row(1), blue.row(1) + width, blue.row(0));
    // Odd rows fill red from the completed even rows around them, and even rows fill blue from the
    // completed odd rows, in every column.
    for (int32_t r = 1; r <= height - 2; ++r) {
        const SampleRows& plane = (r & 1) == 0 ? blue : red;
        uint16_t* x = plane.row(r);
        const uint16_t* above = plane.row(r - 1);
        const uint16_t* below = plane.row(r + 1);
        const uint16_t* g = green.row(r);
        const uint16_t* gAbove = green.row(r - 1);
        const uint16_t* gBelow = green.row(r + 1);
        for (int32_t c = 0; c < width; ++c) {
            x[c] = ratioEstimate(above[c], below[c], gAbove[c], g[c], gBelow[c], limit);
        }
    }
    // The last row has no row below it and takes red from the row above.
    std::copy(red.row(height - 2), red.row(height - 2) + width, red.row(height - 1));
}

ErrorValue DebayerNearestRel12bitOrig(Image& image, int threshold, int32_t limit) {
    GreenNearestRel12bitOrig(image, threshold, limit);
    RedBlueRatio12bitOrig(image, limit);
    // A missing plane shows up as the throw from image.color, not through this value.
    return ErrorValue();
}
