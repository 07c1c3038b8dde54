#include "nodes/color/BayerBalanceRows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "nodes/color/BayerBalanceRowsAvx2.h"

namespace {

using bayer_balance_rows::RowBalance;

// A row through the whole sample range, its ends included.
std::vector<unsigned short> sampleRow(int32_t cols) {
    std::vector<unsigned short> row(static_cast<size_t>(cols));
    uint32_t state = 99;
    for (int32_t x = 0; x < cols; ++x) {
        state = state * 1664525u + 1013904223u;
        row[static_cast<size_t>(x)] = static_cast<unsigned short>(state >> 16);
    }
    row[0] = 65535;
    if (cols > 1) {
        row[1] = 0;
    }
    return row;
}

// Gains, offsets and depths with products well inside 32 bits, at their edge
// (65535 · 32768 fits, 65535 · 32769 does not) and far beyond; negative gains
// and offsets; results clamped at every depth.
const RowBalance kBalances[] = {
    {8192, 8192, 0, 65535},     {8355, 8028, 256, 65535},       {36864, 8192, 256, 65535},
    {-12288, 2457, 4096, 4095}, {32768, 32768, 0, 65535},       {32769, 32768, 0, 65535},
    {-32769, 100, 0, 65535},    {2147483647, 8192, 256, 65535}, {8192, 8192, 2147483000, 65535},
    {8192000, 8, -100, 1},      {0, 16384, 70000, 255},         {16384, 0, -1073741823, 65535},
};

// The vector body from an even and from an odd column, and apply() with its
// check of the 32-bit range, against the plain body, in place and not.
TEST(BayerBalanceRows, VectorBodyGivesThePlainBodysBits) {
    for (int32_t cols : {1, 2, 15, 16, 17, 31, 32, 33, 64, 70}) {
        for (const RowBalance& balance : kBalances) {
            SCOPED_TRACE(testing::Message() << "cols " << cols << " gains " << balance.even << ", "
                                            << balance.odd << " offset " << balance.offset);
            const std::vector<unsigned short> source = sampleRow(cols);
            std::vector<unsigned short> plain(source.size());
            bayer_balance_rows::applyPlain(balance, source.data(), plain.data(), 0, cols);

            std::vector<unsigned short> checked(source.size());
            bayer_balance_rows::apply(balance, source.data(), checked.data(), cols);
            EXPECT_EQ(checked, plain);
            std::vector<unsigned short> inPlace = source;
            bayer_balance_rows::apply(balance, inPlace.data(), inPlace.data(), cols);
            EXPECT_EQ(inPlace, plain);

            if (bayer_balance_rows_avx2::available() && bayer_balance_rows::fitsInt32(balance)) {
                std::vector<unsigned short> vector(source.size());
                const int32_t done =
                    bayer_balance_rows_avx2::apply(balance, source.data(), vector.data(), cols);
                bayer_balance_rows::applyPlain(balance, source.data(), vector.data(), done, cols);
                EXPECT_EQ(vector, plain);
            }
        }
    }
}

// The edge of the 32-bit range.
TEST(BayerBalanceRows, Int32RangeCheck) {
    EXPECT_TRUE(bayer_balance_rows::fitsInt32({32768, -32768, 0, 65535}));
    EXPECT_FALSE(bayer_balance_rows::fitsInt32({32769, 8192, 0, 65535}));
    EXPECT_FALSE(bayer_balance_rows::fitsInt32({8192, -32769, 0, 65535}));
    EXPECT_FALSE(bayer_balance_rows::fitsInt32({1, 1, int64_t{1} << 30, 65535}));
    EXPECT_TRUE(bayer_balance_rows::fitsInt32({0, 0, (int64_t{1} << 30) - 1, 65535}));
}

}  // namespace
