/*
 * Bilinear resampling of one 16-bit plane into another. Resample first maps each destination
 * column to a source position. It packs the column index and fractional weight into a table for
 * that call and records firstX..lastX, the run of columns inside the source. It then derives two
 * source rows and their weights for each destination row and blends four neighbours in fixed
 * point. Columns outside the run, and rows outside the source, are written as 0. Above verbosity
 * 2, traceRow replaces the fast inner loop so that every sample is logged.
 */
#include "SarthIP/Resample.h"

#include <array>

#include "core/BasicLoggerInternal.h"
#include "core/Stopwatch.h"

namespace Brovik {

namespace {

using Sample = unsigned short;

// One packed entry a destination column: source column in the upper 16 bits,
// weight of the next column (0..65534) in the lower 16 bits.
using ColumnTable = std::array<uint32_t, kResampleMaxLineLength>;

// The two source rows that one destination row reads, and their 16-bit weights, with wy1 + wy2 =
// 65535. sy1 and sy2 are kept only for the trace log.
struct RowWeights {
    const Sample* upper;  // row sy1
    const Sample* lower;  // row sy2
    uint32_t wy1;
    uint32_t wy2;
    int64_t sy1;
    int64_t sy2;
};

// Each product of a column weight and a row weight is shifted down 16 bits before it multiplies a
// sample. The four terms together stay at or below 65534 * 65535, which fits in 32 bits. Example:
// wx2 = 0 and wy2 = 0 give (65535 * 65535 >> 16) * upper[sx1] = 65534 * upper[sx1], and >> 16
// turns this back into a sample.
inline Sample interpolate(const RowWeights& w, uint32_t entry) {
    const uint32_t sx1 = entry >> 16;
    const uint32_t wx2 = entry & 0xFFFFu;
    const uint32_t wx1 = 65535u - wx2;
    // Callers use this only for x < lastX. There the source position lies below sMaxX, so sx1 + 1
    // is still a column of the row.
    const uint32_t sx2 = sx1 + 1;
    const uint32_t sum =
        ((wx1 * w.wy1) >> 16) * w.upper[sx1] + ((wx2 * w.wy1) >> 16) * w.upper[sx2] +
        ((wx1 * w.wy2) >> 16) * w.lower[sx1] + ((wx2 * w.wy2) >> 16) * w.lower[sx2];
    return static_cast<Sample>(sum >> 16);
}

// The last column inside the source has no right neighbour: both column
// weights go to sx1.
inline Sample interpolateLast(const RowWeights& w, uint32_t entry) {
    const uint32_t sx1 = entry >> 16;
    const uint32_t wx2 = entry & 0xFFFFu;
    const uint32_t wx1 = 65535u - wx2;
    const uint32_t sum = (((wx1 * w.wy2) >> 16) + ((wx2 * w.wy2) >> 16)) * w.lower[sx1] +
                         (((wx1 * w.wy1) >> 16) + ((wx2 * w.wy1) >> 16)) * w.upper[sx1];
    return static_cast<Sample>(sum >> 16);
}

// Half-open range [from, to). An empty or reversed range writes nothing.
void zeroRow(Sample* row, int64_t from, int64_t to) {
    for (int64_t x = from; x < to; ++x) {
        row[x] = 0;
    }
}

// Gives the same values as the fast loop in Resample, but column by column with log lines. It
// writes the whole row, including the zeroed margins.
void traceRow(int64_t y, Sample* row, const RowWeights& w, const ColumnTable& table, int64_t firstX,
              int64_t lastX, int64_t cols) {
    for (int64_t x = 0; x < cols; ++x) {
        if (x < firstX || x > lastX) {
            logDebug("Resample [%ld][%ld]: --> 0 ", y, x);
            row[x] = 0;
            continue;
        }
        const uint32_t entry = table[static_cast<size_t>(x)];
        const int64_t sx1 = entry >> 16;
        const int wx2 = static_cast<int>(entry & 0xFFFFu);
        const int wx1 = 65535 - wx2;
        if (x < lastX) {
            row[x] = interpolate(w, entry);
            logDebug("Resample [%ld][%ld]: sx1=%ld, sx2=%ld, wx1=%d, wx2=%d, [%5.5d][%5.5d]", y, x,
                     sx1, sx1 + 1, wx1, wx2, w.upper[sx1], w.upper[sx1 + 1]);
            logDebug("                 sy1=%ld, sy2=%ld, wy1=%d, wy2=%d, [%5.5d][%5.5d] --> %d",
                     w.sy1, w.sy2, static_cast<int>(w.wy1), static_cast<int>(w.wy2), w.lower[sx1],
                     w.lower[sx1 + 1], row[x]);
        } else {
            row[x] = interpolateLast(w, entry);
            logDebug("Resample [%ld][%ld]: sx1=%ld, sx2=%ld, wx1=%d, wx2=%d", y, x, sx1, sx1, wx1,
                     wx2);
        }
    }
}

}  // namespace

ErrorValue Resample(matrix<unsigned short>& destination, const matrix<unsigned short>& source,
                    double scaleY, double scaleX, double offsetY, double offsetX,
                    int32_t verbosity) {
    const Stopwatch stopwatch;
    // Written as a negated range test so that a NaN scale also fails.
    if (!(scaleY >= 0.01 && scaleY <= 100.0 && scaleX >= 0.01 && scaleX <= 100.0)) {
        return ErrorValue(ErrorCategory::Parameter,
                          "ScaleY=%1.3f, ScaleX=%1.3f out of range [0.01 .. 100]", scaleY, scaleX);
    }
    // Largest indices, which are -1 for an empty plane. The centres are half of these, so an even
    // size centres between two samples.
    const int64_t sMaxY = int64_t(source.rows()) - 1;
    const int64_t sMaxX = int64_t(source.cols()) - 1;
    const int64_t dMaxY = int64_t(destination.rows()) - 1;
    const int64_t dMaxX = int64_t(destination.cols()) - 1;
    // Subtracting the offset moves which source point lands on the destination centre.
    const double sCenterY = double(sMaxY) / 2.0 - offsetY;
    const double sCenterX = double(sMaxX) / 2.0 - offsetX;
    const double dCenterY = double(dMaxY) / 2.0;
    const double dCenterX = double(dMaxX) / 2.0;
    if (verbosity > 1) {
        logDebug("Resample() ScaleY=%1.3f, ScaleX=%1.3f, OffsY=%1.3f, OffsX=%1.3f", scaleY, scaleX,
                 offsetY, offsetX);
        logDebug("Resample() SMaxY=%ld, SMaxX=%ld, DMaxY=%ld, DMaxX=%ld", sMaxY, sMaxX, dMaxY,
                 dMaxX);
        logDebug("Resample() SCenterY=%1.3f, SCenterX=%1.3f, DCenterY=%1.3f, DCenterX=%1.3f",
                 sCenterY, sCenterX, dCenterY, dCenterX);
    }
    const int64_t cols = dMaxX + 1;
    const int64_t rows = dMaxY + 1;
    if (cols > kResampleMaxLineLength) {
        return ErrorValue(ErrorCategory::Data,
                          "Destination image line lenght=%ld to large, Linit is %ld", cols,
                          int64_t(kResampleMaxLineLength));
    }

    ColumnTable table;
    int64_t firstX = 0;
    int64_t lastX = -1;
    for (int64_t x = 0; x < cols; ++x) {
        // The distance from the destination centre is divided by the scale. Example: 10 source
        // columns, 20 destination columns, scaleX 2, no offset. Then sCenterX = 4.5 and dCenterX =
        // 9.5. x = 0 gives -0.25, which is outside; x = 1 gives 0.25; x = 18 gives 8.75; x = 19
        // gives 9.25 > 9. So firstX = 1 and lastX = 18.
        const double sPosX = sCenterX - (dCenterX - double(x)) / scaleX;
        // Truncation equals floor for the non-negative positions that are stored.
        const int64_t sx = static_cast<int64_t>(sPosX);
        if (verbosity > 2) {
            logDebug("Resample-precalc x=%ld, SPosX=%1.3f, sx=%ld", x, sPosX, sx);
        }
        if (sPosX < 0.0) {
            // With a positive scale, positions grow with x. Columns left of the source therefore
            // all come first, and firstX ends just past the last of them.
            firstX = x + 1;
            if (verbosity > 2) {
                logDebug("                outside image, just increment FirstX");
            }
        } else if (sPosX > double(sMaxX)) {
            if (verbosity > 2) {
                logDebug("                outside image, do nothing");
            }
        } else {
            lastX = x;
            // The fraction times 65535, truncated: 0.25 gives 16383. The fraction is below 1, so
            // the weight is at most 65534 and never carries into the column bits.
            const uint32_t weight = static_cast<uint32_t>((sPosX - double(sx)) * 65535.0);
            table[static_cast<size_t>(x)] = static_cast<uint32_t>(sx) * 65536u + weight;
            if (verbosity > 2) {
                logDebug("                 LastX=%ld, wx=%u, Precalc[%ld]=%8.8x", lastX, weight, x,
                         table[static_cast<size_t>(x)]);
            }
        }
    }
    if (verbosity > 1) {
        logDebug("Resample() FirstX=%ld, LastX=%ld", firstX, lastX);
    }
    // This also covers an empty destination, where no column is visited and lastX stays -1.
    if (lastX < firstX) {
        for (int64_t y = 0; y < rows; ++y) {
            zeroRow(destination.row(static_cast<int32_t>(y)), 0, cols);
        }
        // The destination is a valid (black) result, but callers have always
        // been told with a failure of code 0; it now says why.
        return ErrorValue(0, "Resample: no destination column lies inside the source");
    }

    // The table is the same for every row, so the range check runs once, on the first row inside
    // the source. It runs only when verbosity is above 0.
    bool rangeChecked = verbosity <= 0;
    for (int64_t y = 0; y < rows; ++y) {
        Sample* row = destination.row(static_cast<int32_t>(y));
        const double sPosY = sCenterY - (dCenterY - double(y)) / scaleY;
        const int64_t sy1 = static_cast<int64_t>(sPosY);
        // At the last source row sy2 equals sy1, so the bottom row blends one line with itself. A
        // position past the last row makes sy2 > sMaxY, and that row is zeroed.
        const int64_t sy2 = sy1 == sMaxY ? sy1 : sy1 + 1;
        // Checked before the weights: above the source the fraction is negative
        // and has no unsigned weight.
        if (sPosY < 0.0 || sy2 > sMaxY) {
            if (verbosity > 2) {
                logDebug("Resample writing line %ld with 0 data", y);
            }
            zeroRow(row, 0, cols);
            continue;
        }
        // Same full scale of 65535 as the column weights.
        const uint32_t wy2 = static_cast<uint32_t>((sPosY - double(sy1)) * 65535.0);
        const uint32_t wy1 = 65535u - wy2;
        if (verbosity > 2) {
            logDebug("Resample y=%ld, SPosY=%1.2f, sy1=%ld, sy2=%ld, wy1=%u, wy2=%u", y, sPosY, sy1,
                     sy2, wy1, wy2);
        }
        if (!rangeChecked) {
            for (int64_t x = firstX; x <= lastX; ++x) {
                const int64_t sx1 = table[static_cast<size_t>(x)] >> 16;
                const int64_t sx2 = x < lastX ? sx1 + 1 : sx1;
                if (sx2 > sMaxX) {
                    return ErrorValue(ErrorCategory::Internal,
                                      "internal error sx1=%ld, sx2=%ld -> out of range", sx1, sx2);
                }
            }
            rangeChecked = true;
        }
        const RowWeights weights{source.row(static_cast<int32_t>(sy1)),
                                 source.row(static_cast<int32_t>(sy2)),
                                 wy1,
                                 wy2,
                                 sy1,
                                 sy2};
        // traceRow has already written the whole row, so the fast path is skipped.
        if (verbosity > 2) {
            traceRow(y, row, weights, table, firstX, lastX, cols);
            continue;
        }
        // Together these writes cover the row exactly once: zeros before firstX, bilinear values
        // up to lastX - 1, the single-neighbour last column, then zeros after lastX.
        zeroRow(row, 0, firstX);
        for (int64_t x = firstX; x < lastX; ++x) {
            row[x] = interpolate(weights, table[static_cast<size_t>(x)]);
        }
        // lastX may be the final source column, which has no right neighbour, so it always takes
        // the one-column form.
        row[lastX] = interpolateLast(weights, table[static_cast<size_t>(lastX)]);
        zeroRow(row, lastX + 1, cols);
    }
    if (verbosity > 0) {
        // Stopwatch started on entry, so the time includes table set-up and any early zeroing.
        logDebug("time for Resample(): %1.1f ms", stopwatch.elapsed() * 1000.0);
    }
    return ErrorValue();
}

}  // namespace Brovik
