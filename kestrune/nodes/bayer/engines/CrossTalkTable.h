#pragma once

#include <array>
#include <cstdint>

// Crosstalk coefficients for 12-bit mosaics. Column: green-red minus
// green-blue of a 2x2 cell, binned by 32 (column 7 around 0). Row: red sum
// minus blue sum around a green site, binned by 128 (row 64 around 0).
constexpr int32_t kCrossTalkRows = 129;
constexpr int32_t kCrossTalkColumns = 15;
using CrossTalkTableType = std::array<std::array<double, kCrossTalkColumns>, kCrossTalkRows>;

extern const CrossTalkTableType CrossTalkTable;

// Rows 10, 62 and 66 and the zero bands are measured values; the rows between
// them are derived (see CrossTalkTable.cpp).
bool isCrossTalkRowDerived(int32_t row);
