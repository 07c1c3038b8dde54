/*
 * Runs the double-precision CPU multiphase filter on 16-bit images. applyFilterSet sizes the
 * output image and filters each plane, and downscaleReferenceImplemenation filters one plane in
 * two passes. For each axis, place works out once where each output sample's taps start and which
 * phase it uses. The horizontal pass filters every input row into a double matrix of input rows by
 * output columns, and the vertical pass filters that matrix's columns into the output plane. Both
 * passes round and clamp each sum to 0..65535, and taps outside the axis read the nearest edge
 * sample.
 */
#include "nodes/scale/MultiphaseFilterSetApply.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "core/MemAllocator.h"

namespace {

// One allocator for the planes and temporaries of this file, built on first use.
const Oxel::Memory::StandardMemAllocator& heap() {
    static const Oxel::Memory::StandardMemAllocator allocator;
    return allocator;
}

// s + 0.5 truncated toward zero, limited to 0..65535; compared before the
// conversion so that no sum converts out of range.
inline double roundedSample(double sum) {
    // The test !(v > 0.0) also catches NaN. Examples: -0.3 gives 0, 1.6 gives 2 (2.1 truncated)
    // and 70000 gives 65535.
    const double v = sum + 0.5;
    if (!(v > 0.0)) {
        return 0.0;
    }
    if (v >= 65535.0) {
        return 65535.0;
    }
    return static_cast<double>(static_cast<int32_t>(v));
}

// Where the taps of output sample i begin on the input axis, and its phase.
struct Placement {
    std::vector<int64_t> first;
    std::vector<int32_t> phase;
};

// Example for a 3:2 set with offset 1 and pivot 3: output 0 has centre 0, phase 0 and first tap
// -3; output 1 has centre 2, phase 1 and first tap -1; output 2 has centre 3, phase 0 and first
// tap 0. The passes clamp positions that fall outside the axis.
Placement place(const MultiphaseFilterSet& set, int64_t outputs) {
    Placement placement;
    placement.first.resize(static_cast<size_t>(outputs));
    placement.phase.resize(static_cast<size_t>(outputs));
    for (int64_t i = 0; i < outputs; ++i) {
        const int64_t centre = (i * set.mInStep + set.mCoordOffset) / set.mOutStep;
        const int32_t phase = static_cast<int32_t>(i % set.mNumPhases);
        placement.phase[static_cast<size_t>(i)] = phase;
        placement.first[static_cast<size_t>(i)] = centre - set.mPivots[static_cast<size_t>(phase)];
    }
    return placement;
}

// The output size of an axis; refused only when a plane cannot hold it (its
// sides are 32-bit). Memory for what fits is asked for when the planes are made.
int32_t outputLength(const MultiphaseFilterSet& set, int32_t length, const char* axis) {
    // The set computes in 64 bits. Example: 1000 columns at 3:2 give 2*1000/3 = 666.
    const int64_t outputs = set.outputLength(length);
    if (outputs > INT32_MAX) {
        throw ErrorValue("a filtered %s of %lld samples is more than a plane can hold (%d)", axis,
                         static_cast<long long>(outputs), INT32_MAX);
    }
    return static_cast<int32_t>(outputs);
}

// Taps is a constant for the common kernel sizes, so that the sum over them
// unrolls; the order of the additions stays that of the taps.
template <int32_t FixedTaps>
void horizontalRow(const double* line, int32_t cols, double* out, int32_t outCols,
                   const Placement& placement, const MultiphaseFilterSet& set) {
    // A FixedTaps of 0 means the tap count comes from the set at run time.
    const int32_t taps = FixedTaps > 0 ? FixedTaps : set.mNumTabs;
    for (int32_t x = 0; x < outCols; ++x) {
        const int64_t first = placement.first[static_cast<size_t>(x)];
        const double* k = set.mFilters.row(placement.phase[static_cast<size_t>(x)]);
        double sum = 0.0;
        // The fast path runs when every tap lies inside the row; otherwise each position is
        // clamped to 0..cols-1. Both paths add in the same order, so they give the same sum.
        if (first >= 0 && first + taps <= cols) {
            const double* at = line + first;
            for (int32_t t = 0; t < taps; ++t) {
                sum += at[t] * k[t];
            }
        } else {
            for (int32_t t = 0; t < taps; ++t) {
                const int64_t i = std::clamp<int64_t>(first + t, 0, cols - 1);
                sum += line[i] * k[t];
            }
        }
        // The horizontal result is rounded and clamped as well, so the vertical pass filters
        // integer-valued samples.
        out[x] = roundedSample(sum);
    }
}

void horizontalPass(const Brovik::matrix<unsigned short>& input, Brovik::matrix<double>& temporary,
                    const MultiphaseFilterSet& set, int32_t outCols) {
    const int32_t rows = input.rows();
    const int32_t cols = input.cols();
    const Placement placement = place(set, outCols);
    // 7 and 9 taps get unrolled variants, and any other count uses the run-time loop.
    auto row = &horizontalRow<0>;
    if (set.mNumTabs == 7) {
        row = &horizontalRow<7>;
    } else if (set.mNumTabs == 9) {
        row = &horizontalRow<9>;
    }
    // Each input row is widened to double once and then read by every output sample.
    std::vector<double> line(static_cast<size_t>(cols));
    for (int32_t y = 0; y < rows; ++y) {
        const unsigned short* in = input.row(y);
        std::copy(in, in + cols, line.begin());
        row(line.data(), cols, temporary.row(y), outCols, placement, set);
    }
}

void verticalPass(const Brovik::matrix<double>& temporary, Brovik::matrix<unsigned short>& output,
                  const MultiphaseFilterSet& set, int32_t outRows) {
    const int32_t rows = temporary.rows();
    const int32_t cols = temporary.cols();
    const int32_t taps = set.mNumTabs;
    const Placement placement = place(set, outRows);
    std::vector<double> sums(static_cast<size_t>(cols));
    for (int32_t y = 0; y < outRows; ++y) {
        const int64_t first = placement.first[static_cast<size_t>(y)];
        const double* k = set.mFilters.row(placement.phase[static_cast<size_t>(y)]);
        std::fill(sums.begin(), sums.end(), 0.0);
        // Row by row, so that each tap adds one contiguous row of the columns.
        for (int32_t t = 0; t < taps; ++t) {
            // Rows outside the input are clamped to the first or last row, just as columns are in
            // the horizontal pass.
            const int64_t j = std::clamp<int64_t>(first + t, 0, rows - 1);
            const double* in = temporary.row(static_cast<int32_t>(j));
            const double weight = k[t];
            double* sum = sums.data();
            for (int32_t x = 0; x < cols; ++x) {
                sum[x] += in[x] * weight;
            }
        }
        unsigned short* out = output.row(y);
        for (int32_t x = 0; x < cols; ++x) {
            out[x] = static_cast<unsigned short>(roundedSample(sums[static_cast<size_t>(x)]));
        }
    }
}

}  // namespace

ErrorValue applyFilterSet(Brovik::img<unsigned short>& output,
                          const Brovik::img<unsigned short>& input,
                          const MultiphaseFilterSet& filterSet) {
    // Checked before anything touches output, so an invalid set leaves the output as it was.
    ErrorValue valid = filterSet.validate();
    if (valid.isError()) {
        return valid.addMessage("invalid filter set");
    }
    try {
        const int32_t planes = input.colors();
        // An image with no planes gives an empty output and success.
        if (planes == 0) {
            output.clear();
            return ErrorValue();
        }
        const int32_t outRows = outputLength(filterSet, input.rows(), "column");
        const int32_t outCols = outputLength(filterSet, input.cols(), "row");
        // Every plane is sized before filtering, so the per-plane call below finds each plane at
        // its size and reuses it.
        output.resize(planes, outRows, outCols, Brovik::ImgAlignment(), heap());
        for (int32_t c = 0; c < planes; ++c) {
            const ErrorValue filtered =
                downscaleReferenceImplemenation(output.color(c), input.color(c), filterSet);
            // Returns at the first failing plane. Earlier planes stay filtered, and the failing
            // plane has been zero-filled.
            if (filtered.isError()) {
                return filtered;
            }
        }
        return ErrorValue();
    } catch (const ErrorValue& failure) {
        return failure;
    } catch (const std::bad_alloc&) {
        return ErrorValue("applyFilterSet: out of memory for a %dx%d image of %d planes",
                          input.cols(), input.rows(), input.colors());
    }
}

ErrorValue downscaleReferenceImplemenation(Brovik::matrix<unsigned short>& output,
                                           const Brovik::matrix<unsigned short>& input,
                                           const MultiphaseFilterSet& filterSet) {
    try {
        ErrorValue valid = filterSet.validate();
        if (valid.isError()) {
            throw valid.addMessage("invalid filter set");
        }
        const int32_t outRows = outputLength(filterSet, input.rows(), "column");
        const int32_t outCols = outputLength(filterSet, input.cols(), "row");
        // A plane already at this size keeps its memory; any other plane is made anew.
        if (output.rows() != outRows || output.cols() != outCols || output.isEmpty()) {
            output.initialize(outRows, outCols, Brovik::ImgAlignment(), heap());
        }
        // An axis can shrink to 0; for example, 1 column at 3:2 gives 2/3 = 0. Then there is
        // nothing to filter and the result is success.
        if (outRows < 1 || outCols < 1) {
            return ErrorValue();
        }
        // Input rows by output columns, because the horizontal pass shrinks only the columns.
        Brovik::matrix<double> temporary(input.rows(), outCols, Brovik::ImgAlignment(), heap());
        horizontalPass(input, temporary, filterSet, outCols);
        verticalPass(temporary, output, filterSet, outRows);
        return ErrorValue();
    } catch (ErrorValue& failure) {
        // Only a plane that has samples is cleared; a zero-sized output is left as it is.
        if (output.rows() > 0 && output.cols() > 0) {
            output.fill(0);
        }
        return failure.addMessage("downscaleReferenceImplemenation:");
    } catch (const std::bad_alloc&) {
        if (output.rows() > 0 && output.cols() > 0) {
            output.fill(0);
        }
        ErrorValue failure("out of memory");
        return failure.addMessage("downscaleReferenceImplemenation:");
    }
}
