#pragma once

#include <cstdint>
#include <vector>

#include "SarthIP/matrix.h"
#include "nodes/scale/engines/FilterKernel.h"

// Room for the row filters of one stripe or plane. Made before a run for every
// part the run hands out, it lets the run allocate nothing whichever thread
// takes which part; a pass without one uses room its thread keeps.
class RowFilterScratch {
public:
    // For rows of n samples filtered into `outputs` samples.
    void reserve(int32_t n, int32_t outputs);
    bool fits(int32_t n, int32_t outputs) const;
    // Blocks of 64-byte vectors at 64-byte boundaries, one per input sample
    // and one per output sample.
    void* columns() { return aligned(columns_); }
    void* results() { return aligned(results_); }

    // Rows of the intermediate kept while both passes run over a band of
    // output rows: row i of the pass is ring row i mod kRingRows.
    static constexpr int32_t kRingRows = 64;
    // For intermediate rows of `cols` samples.
    void reserveRing(int32_t cols);
    bool ringFits(int32_t cols) const;
    unsigned short* ring() { return static_cast<unsigned short*>(aligned(ring_)); }
    static int64_t ringStride(int32_t cols);

private:
    static void* aligned(std::vector<unsigned char>& block);

    std::vector<unsigned char> columns_;
    std::vector<unsigned char> results_;
    std::vector<unsigned char> ring_;
};

// What one filter pass of a fixed-ratio downsampler needs besides its planes.
struct DownsamplePassSetup {
    RowFilterScratch* scratch = nullptr;
    const FilterKernel* kernels = nullptr;
    int32_t x = 1;
    int32_t y = 1;
    int32_t filterSize = 0;
    // The overshoot limiter works on interior samples only.
    bool limiter = false;
};

// Filters rows [firstRow, firstRow + rows) of `input` along the row into the
// same rows of `output`, whose columns give the output length. Filter sizes
// other than 7 and 9 write nothing. Nothing is written past a row's end.
void downsampleRowsHorizontal(const Brovik::matrix<unsigned short>& input,
                              Brovik::matrix<unsigned short>& output, int32_t firstRow,
                              int32_t rows, const DownsamplePassSetup& setup);

// Filters columns [firstColumn, firstColumn + columns) of `input` down the
// column into output rows [firstOutputRow, firstOutputRow + outputRows) of
// `output` (every row for a negative count); its rows give the output length.
void downsampleColumnsVertical(const Brovik::matrix<unsigned short>& input,
                               Brovik::matrix<unsigned short>& output, int32_t firstColumn,
                               int32_t columns, const DownsamplePassSetup& setup,
                               int32_t firstOutputRow = 0, int32_t outputRows = -1);

// Both passes over output rows [firstOutputRow, firstOutputRow + outputRows)
// of one plane: the input rows they need are filtered 32 at a time into
// the scratch's ring, and each output row is filtered as soon as its window is
// there, so that the intermediate stays in the cache. Every sample is the
// same as with two whole passes; rows beyond the output are not touched.
void downsampleRowsBoth(const Brovik::matrix<unsigned short>& input,
                        Brovik::matrix<unsigned short>& output, const DownsamplePassSetup& setup,
                        int32_t firstOutputRow, int32_t outputRows);
