#include "nodes/bayer/engines/CrossTalkTable.h"

namespace {

using Row = std::array<double, kCrossTalkColumns>;

constexpr Row kRow10 = {0, 0, 0, -0.008318, -0.006183, -0.004111, 0, 0, 0, 0.003916, 0, 0, 0, 0, 0};
constexpr Row kRow62 = {0, 0,      0,      -0.2468, -0.1761, -0.1115, 0,     0,
                        0, 0.1163, 0.1776, 0.2426,  0.3265,  0.3356,  0.3356};
constexpr Row kRow66 = {0, 0,       0.3873,  0.2352,  0.1744,  0.1103,  0,      0,
                        0, -0.1125, -0.1769, -0.2409, -0.3099, -0.3667, -0.3667};

// Measured: rows 10, 62 and 66, and zero in rows 0-9, 63-65 and 104-128.
// Derived: rows 11-61 interpolate linearly per column between rows 10 and 62,
// rows 67-103 between row 66 and the zero row 104. Only these rows and the
// zero bands were measured; columns 6-8 are zero in every row.
constexpr int32_t kLowerBandFirst = 10;
constexpr int32_t kLowerBandLast = 62;
constexpr int32_t kUpperBandFirst = 66;
constexpr int32_t kUpperZeroRow = 104;

constexpr CrossTalkTableType buildTable() {
    CrossTalkTableType table{};
    for (int32_t column = 0; column < kCrossTalkColumns; ++column) {
        for (int32_t row = kLowerBandFirst; row <= kLowerBandLast; ++row) {
            const double t = static_cast<double>(row - kLowerBandFirst) /
                             static_cast<double>(kLowerBandLast - kLowerBandFirst);
            table[row][column] = kRow10[column] + t * (kRow62[column] - kRow10[column]);
        }
        for (int32_t row = kUpperBandFirst; row < kUpperZeroRow; ++row) {
            const double t = static_cast<double>(row - kUpperBandFirst) /
                             static_cast<double>(kUpperZeroRow - kUpperBandFirst);
            table[row][column] = kRow66[column] * (1.0 - t);
        }
        table[kLowerBandFirst][column] = kRow10[column];
        table[kLowerBandLast][column] = kRow62[column];
        table[kUpperBandFirst][column] = kRow66[column];
    }
    return table;
}

}  // namespace

const CrossTalkTableType CrossTalkTable = buildTable();

bool isCrossTalkRowDerived(int32_t row) {
    return (row > kLowerBandFirst && row < kLowerBandLast) ||
           (row > kUpperBandFirst && row < kUpperZeroRow);
}
