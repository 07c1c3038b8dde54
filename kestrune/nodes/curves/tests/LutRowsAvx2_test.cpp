#include "nodes/curves/LutRowsAvx2.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The vector lookup against the plain one for tables of every depth the
// nodes use, widths round the vector size, in place and not; each index's
// neighbour in the table holds a different entry, so a wrong half shows.
TEST(LutRowsAvx2, GivesThePlainLookupsEntries) {
    if (!lut_rows_avx2::available()) {
        GTEST_SKIP() << "no AVX2 on this processor";
    }
    for (unsigned shift : {0u, 2u, 4u, 6u, 15u}) {
        const size_t entries = size_t{1} << (16 - shift);
        std::vector<unsigned short> lut(entries);
        for (size_t i = 0; i < entries; ++i) {
            lut[i] = static_cast<unsigned short>(i * 40503u + (i % 2) * 7u);
        }
        for (int32_t cols : {1, 15, 16, 17, 33, 64, 100}) {
            SCOPED_TRACE(testing::Message() << "shift " << shift << " cols " << cols);
            std::vector<unsigned short> in(static_cast<size_t>(cols));
            uint32_t state = 5;
            for (unsigned short& sample : in) {
                state = state * 1664525u + 1013904223u;
                sample = static_cast<unsigned short>(state >> 16);
            }
            in[0] = 65535;
            std::vector<unsigned short> expected(in.size());
            for (size_t x = 0; x < in.size(); ++x) {
                expected[x] = lut[in[x] >> shift];
            }
            std::vector<unsigned short> out(in.size(), 0);
            const int32_t done =
                lut_rows_avx2::lookUp(in.data(), out.data(), cols, lut.data(), shift);
            EXPECT_EQ(done, cols / 16 * 16);
            std::vector<unsigned short> inPlace = in;
            lut_rows_avx2::lookUp(inPlace.data(), inPlace.data(), cols, lut.data(), shift);
            for (int32_t x = 0; x < done; ++x) {
                EXPECT_EQ(out[static_cast<size_t>(x)], expected[static_cast<size_t>(x)]) << x;
                EXPECT_EQ(inPlace[static_cast<size_t>(x)], expected[static_cast<size_t>(x)]) << x;
            }
        }
    }
}

}  // namespace
