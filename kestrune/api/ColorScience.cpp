/*
 * Works out white-balance gains and 3×3 camera matrices from a ColorDataSet, by colour temperature
 * and tint, and goes the other way, from gains to temperature and tint. Every method reads
 * dataSet_ and fails with an ErrorValue when it is null. Table rows are found by bracketingRows
 * and blended by interpolateRow, linearly in temperature or in its reciprocal depending on
 * reciprocalCct_. Tint moves the gains' chromaticity, computed by gainChromaticity, along a slope
 * stored in each gain row; calcCCT undoes that move. The output matrices defined at the top have
 * rows that sum to 1, so they map equal RGB values to equal values.
 */
#include "api/ColorScience.h"

#include <cmath>

namespace ZariRarPrivate {

using ZariRar::ColorMatrix;
using ZariRar::ErrorValue;

const ColorMatrix kP3OutputMatrix = {
    {0.875905, 0.12207, 0.002025, 0.035332, 0.964542, 0.000126, 0.016382, 0.063767, 0.919851}};
const ColorMatrix kItu709OutputMatrixV3 = {{1.485007, -0.401216, -0.083791, -0.033732, 1.282887,
                                            -0.249155, 0.010776, -0.122018, 1.111242}};
const ColorMatrix kP3OutputMatrixV3 = {
    {1.296541, -0.194182, -0.102359, 0.019844, 1.224098, -0.243942, 0.031999, -0.036114, 1.004115}};
const ColorMatrix kFilmOutputMatrixV3 = {{1.27110325, -0.28427909, 0.01317584, -0.12716519,
                                          1.43642876, -0.30926357, -0.12992721, -0.51028635,
                                          1.64021356}};

// Row-major 3×3 product a·b: entry (row, col) is the dot product of row `row` of a with column
// `col` of b.
ColorMatrix multiply(const ColorMatrix& a, const ColorMatrix& b) {
    ColorMatrix product{};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) {
                sum += a.m[row * 3 + k] * b.m[k * 3 + col];
            }
            product.m[row * 3 + col] = sum;
        }
    }
    return product;
}

namespace {

// The two rows that bracket temperature x; both are the end row outside the
// table and the knot itself at a knot.
template <size_t Columns>
void bracketingRows(const double (*table)[Columns], uint32_t rows, double first, double last,
                    double x, uint32_t& lower, uint32_t& upper) {
    // Below the first knot, or above the last one, the value is held at the end row and never
    // extrapolated; rows - 1 is the last row with a positive temperature.
    if (x <= first) {
        lower = upper = 0;
        return;
    }
    if (x >= last) {
        lower = upper = rows - 1;
        return;
    }
    // With knots 3200, 4300, 5600, 7000 and x = 5000, lower becomes index 1 (4300) and upper index
    // 2 (5600); at x = 4300 both are index 1.
    lower = rows - 1;
    for (uint32_t i = 1; i < rows; ++i) {
        if (table[i][0] == x) {
            lower = i;
            break;
        }
        if (table[i][0] > x) {
            lower = i - 1;
            break;
        }
    }
    upper = rows - 1;
    for (uint32_t i = 1; i < rows; ++i) {
        if (table[i][0] >= x) {
            upper = i;
            break;
        }
    }
}

// The values of columns 1 .. Columns-1 at temperature x.
template <size_t Columns>
void interpolateRow(const double (*table)[Columns], uint32_t rows, double first, double last,
                    double x, bool reciprocal, double* out) {
    uint32_t lower = 0;
    uint32_t upper = 0;
    bracketingRows(table, rows, first, last, x, lower, upper);
    const double* lo = table[lower];
    const double* up = table[upper];
    // Equal temperatures mean a knot or a clamped end, where the row is copied as it is; dividing
    // by tUp - tLo would divide by zero here.
    if (lo[0] == up[0]) {
        for (size_t c = 1; c < Columns; ++c) {
            out[c - 1] = lo[c];
        }
        return;
    }
    // With reciprocal set the blend is linear in 1/x, giving a weight of about 0.479 for 5600 at x
    // = 5000, against 700/1300 ≈ 0.538 when linear in x.
    const double t = reciprocal ? 1.0 / x : x;
    const double tLo = reciprocal ? 1.0 / lo[0] : lo[0];
    const double tUp = reciprocal ? 1.0 / up[0] : up[0];
    const double weightUpper = (t - tLo) / (tUp - tLo);
    const double weightLower = (tUp - t) / (tUp - tLo);
    for (size_t c = 1; c < Columns; ++c) {
        out[c - 1] = weightUpper * up[c] + weightLower * lo[c];
    }
}

// Chromaticity of gains: the shares of red and blue in the camera's response.
void gainChromaticity(double r, double g, double b, double& x, double& y) {
    // Works on the inverse gains, i.e. the camera's response to the white, normalised to sum 1: x
    // is the red share and y the blue share.
    const double sum = 1.0 / r + 1.0 / g + 1.0 / b;
    x = (1.0 / r) / sum;
    y = (1.0 / b) / sum;
}

}  // namespace

ErrorValue ColorScience::calcGainFactors2(double& r, double& g, double& b, double cct,
                                          double tint) const {
    if (dataSet_ == nullptr) {
        return ErrorValue("calcGainFactors2: No data set");
    }
    if (std::isnan(cct)) {
        return ErrorValue("calcGainFactors2: colour temperature %f is not a number", cct);
    }
    // A temperature of zero or below means no white balance and returns unit gains without an
    // error.
    if (cct <= 0.0) {
        r = g = b = 1.0;
        return ErrorValue();
    }
    double row[4];
    interpolateRow(dataSet_->gainTable, dataSet_->gainRows, dataSet_->firstGainTemperature,
                   dataSet_->lastGainTemperature, cct, reciprocalCct_, row);
    r = row[0];
    g = row[1];
    b = row[2];
    // row[3] is the tint slope stored in the table's fifth column.
    return applyTintToGainFactors(r, g, b, tint, row[3]);
}

ErrorValue ColorScience::applyTintToGainFactors(double& r, double& g, double& b, double tint,
                                                double slope) const {
    if (dataSet_ == nullptr) {
        return ErrorValue("applyTintToGainFactors: No data set");
    }
    // A negative or NaN slope, or zero tint, leaves the gains untouched and reports success.
    if (!(slope >= 0.0) || tint == 0.0) {
        return ErrorValue();
    }
    const uint32_t mode = dataSet_->tintMode;
    // Modes other than 2 rebuild r and b with g held at 1, so they need the gains to be normalised
    // to green already.
    if (mode != 2 && std::fabs(g - 1.0) >= 1e-5) {
        return ErrorValue(
            "applyTintToGainFactors: Tint is not implemented for slope == %f, tint == %f, g == "
            "%f, as g != 1.0.",
            slope, tint, g);
    }
    double x = 0.0;
    double y = 0.0;
    gainChromaticity(r, g, b, x, y);
    // The shift runs along the direction (1, slope) with length tint × 0.005, so a tint of 10
    // moves the chromaticity by 0.05.
    const double d = tint * 0.005 / std::sqrt(slope * slope + 1.0);
    const double xs = x + d;
    const double ys = y + d * slope;
    const double zs = 1.0 - xs - ys;
    // Beyond the triangle of positive shares no gains exist.
    if (!(xs > 0.0 && ys > 0.0 && zs > 0.0)) {
        return ErrorValue("applyTintToGainFactors: tint %f out of range for slope %f", tint, slope);
    }
    switch (mode) {
        case 0:
            return ErrorValue("applyTintToGainFactors: Color data does not support tint");
        case 1:
            // With g = 1, z is the green share and r = z / x follows from x = (1/r) / sum and z =
            // (1/g) / sum.
            r = zs / xs;
            b = zs / ys;
            return ErrorValue();
        case 2: {
            // Dividing by the largest share makes the smallest gain exactly 1, as the tint mode 2
            // tables do.
            const double largest = std::fmax(xs, std::fmax(ys, zs));
            r = largest / xs;
            g = largest / zs;
            b = largest / ys;
            return ErrorValue();
        }
        default:
            return ErrorValue("applyTintToGainFactors: Internal error: invalid tint mode %d",
                              static_cast<int>(mode));
    }
}

ErrorValue ColorScience::calcMatrix(ColorMatrix& m, double cct) const {
    if (dataSet_ == nullptr) {
        return ErrorValue("calcMatrix: No data set");
    }
    if (std::isnan(cct)) {
        return ErrorValue("calcMatrix: colour temperature %f is not a number", cct);
    }
    // Unlike the gains there is no cut-off at zero: a zero or negative cct takes the first row.
    interpolateRow(dataSet_->matrixTable, dataSet_->matrixRows, dataSet_->firstMatrixTemperature,
                   dataSet_->lastMatrixTemperature, cct, reciprocalCct_, m.m);
    return ErrorValue();
}

ErrorValue ColorScience::calcCCT(double& cct, double& tint, bool& outOfRange, double r, double g,
                                 double b) const {
    ErrorValue failure;
    if (dataSet_ == nullptr) {
        failure = ErrorValue("calcCCT: No data set");
    } else if (r == 0.0 || g == 0.0 || b == 0.0) {
        failure = ErrorValue(
            "calcCCT: Chromaticity calculation impossible. One of the 3 factors is null "
            "(%f,%f,%f)",
            r, g, b);
    } else if (!(r > 0.0 && g > 0.0 && b > 0.0) || !std::isfinite(r) || !std::isfinite(g) ||
               !std::isfinite(b)) {
        failure = ErrorValue(
            "calcCCT: Chromaticity calculation impossible. The factors must be positive and "
            "finite (%f,%f,%f)",
            r, g, b);
    }
    // Every early failure sets cct and tint to 0 and wraps the reason in a single message.
    if (failure.isError()) {
        cct = 0.0;
        tint = 0.0;
        return ErrorValue("Could not derive CCT from gain factors (%s)", failure.getMsg());
    }
    double x = 0.0;
    double y = 0.0;
    gainChromaticity(r, g, b, x, y);
    const double(*table)[5] = dataSet_->gainTable;
    // Tries each pair of adjacent gain rows; the isotherm through each row passes through its
    // chromaticity with the row's slope.
    for (uint32_t i = 0; i + 1 < dataSet_->gainRows; ++i) {
        const uint32_t j = i + 1;
        double xi = 0.0;
        double yi = 0.0;
        double xj = 0.0;
        double yj = 0.0;
        gainChromaticity(table[i][1], table[i][2], table[i][3], xi, yi);
        gainChromaticity(table[j][1], table[j][2], table[j][3], xj, yj);
        const double si = table[i][4];
        const double sj = table[j][4];
        const double dx = xj - xi;
        const double dy = yj - yi;
        // u0 and u1 are where lines through (x, y) with the slopes of row i and row j cross the
        // segment between the two rows; the denominators are zero if a slope matches the segment's
        // own direction.
        double u0 = ((y - yi) - (x - xi) * si) / (si * dx - dy);
        double u1 = ((y - yj) - (x - xj) * sj) / (sj * dx - dy);
        // A value below 1e-8 puts the point on that row's isotherm, so the weight is pinned to
        // that row.
        if (std::fabs(u1) >= std::fabs(u0) && std::fabs(u0) < 1e-8) {
            u0 = 0.0;
            u1 = 1.0;
        } else if (std::fabs(u0) >= std::fabs(u1) && std::fabs(u1) < 1e-8) {
            u0 = 1.0;
            u1 = 0.0;
        } else if ((u0 < 0.0 && u1 < 0.0) || (u0 > 0.0 && u1 > 0.0)) {
            continue;
        }
        const double w = std::fabs(u0) / (std::fabs(u0) + std::fabs(u1));
        // The weight takes the temperature by blending reciprocal temperatures, whatever
        // reciprocalCct_ is set to.
        cct = 1.0 / ((1.0 - w) / table[i][0] + w / table[j][0]);
        const double s = (1.0 - w) * si + w * sj;
        const double v = ((y - yi) * dx - (x - xi) * dy) / (dy - s * dx);
        // v is the offset along the blended slope s; dividing by -0.005 and scaling by sqrt(s² +
        // 1) reverses the shift applyTintToGainFactors applies.
        tint = std::sqrt(s * s + 1.0) * v / -0.005;
        outOfRange = false;
        return ErrorValue();
    }
    // No bracketing pair is not an error: the caller learns it through outOfRange, with cct and
    // tint set to 0.
    outOfRange = true;
    cct = 0.0;
    tint = 0.0;
    return ErrorValue();
}

}  // namespace ZariRarPrivate
