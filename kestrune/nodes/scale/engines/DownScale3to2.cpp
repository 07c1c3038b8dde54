/*
 * Downscales each of three 16-bit planes to two thirds of its size in both directions. Rows are
 * filtered first into an intermediate image that keeps the full height but has the output width,
 * and its columns are then filtered into the output. Every three input samples give two outputs:
 * the first uses a nine-tap kernel centred at 3j, the second the same kernel reversed and centred
 * at 3j + 2. run checks the sizes, picks a kernel by sharpness and sizes the images; processPlanes
 * then calls ParallelProcessor::prepare, which must come before any processPlane or run.
 */
#include "nodes/scale/engines/DownScale3to2.h"

#include <algorithm>
#include <new>
#include <vector>

#include "nodes/scale/engines/FilterAvx2.h"
#include "nodes/scale/engines/SimdFilter.h"

#include "framework/ThreadingModel.h"

namespace {

// Six kernels of nine taps, indexed by kernelForSharpness. Their sums are divided out by the right
// shift of 9 in clamp16.
constexpr int32_t kKernels[6][9] = {
    {4, 11, -71, 49, 364, 228, -61, -26, 14},      {-10, 21, -23, -10, 401, 187, -77, 30, -7},
    {8, 6, -83, 29, 395, 273, -90, -52, 26},       {-23, 22, -31, -91, 515, 307, -213, 36, -10},
    {-33, 23, -26, -174, 609, 407, -324, 40, -10}, {-46, 26, -18, -304, 758, 544, -489, 48, -7},
};

// Divides the weighted sum by 512 with an arithmetic shift and clamps it to the unsigned 16-bit
// range, so negative lobes give 0 rather than wrapping.
inline unsigned short clamp16(int32_t sum) {
    const int32_t v = sum >> 9;
    return static_cast<unsigned short>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
}

// Output pair j of a line of n samples read with the given stride-free
// accessor: the first output centred at 3j, the second (reversed kernel) at 3j + 2.
template <typename Read>
inline void pairAtEdge(const int32_t* k, int32_t j, int32_t n, Read read, unsigned short& first,
                       unsigned short& second) {
    int32_t a = 0;
    int32_t b = 0;
    for (int32_t t = 0; t < 9; ++t) {
        // Indices outside [0, n - 1] repeat the edge sample. For j = 0 the first window is -4..4,
        // which reads sample 0 five times.
        a += k[t] * read(std::min(std::max(3 * j - 4 + t, 0), n - 1));
        // Walking the kernel backwards from 3j + 6 is the same as applying the reversed kernel to
        // the window 3j - 2 .. 3j + 6.
        b += k[t] * read(std::min(std::max(3 * j + 6 - t, 0), n - 1));
    }
    first = clamp16(a);
    second = clamp16(b);
}

void filterRow3to2(const int32_t* k, const unsigned short* s, int32_t n, unsigned short* d,
                   int32_t outputs) {
    // outputs is even by construction in run, so pairs * 2 covers every output.
    const int32_t pairs = outputs / 2;
    auto read = [s](int32_t i) { return static_cast<int32_t>(s[i]); };
    // Windows 3j - 4 .. 3j + 6 inside the row.
    const int32_t firstInterior = std::min<int32_t>(2, pairs);
    // The last window ends at 3j + 6, so it fits while j <= (n - 7) / 3. For n = 30 that gives j <
    // 8, and j = 7 reads up to sample 27. The max keeps the interior range empty when the row is
    // too short.
    const int32_t lastInterior = std::max(firstInterior, std::min(pairs, (n - 7) / 3 + 1));
    // j = 0 and 1 start at -4 and -1, before the row, so they take the clamped path.
    for (int32_t j = 0; j < firstInterior; ++j) {
        pairAtEdge(k, j, n, read, d[2 * j], d[2 * j + 1]);
    }
    for (int32_t j = firstInterior; j < lastInterior; ++j) {
        // For j >= 2, w[0] is at index 3j - 4 >= 2. The loop bound above keeps w[10] inside the
        // row.
        const unsigned short* w = s + 3 * j - 4;
        const int32_t a = k[0] * w[0] + k[1] * w[1] + k[2] * w[2] + k[3] * w[3] + k[4] * w[4] +
                          k[5] * w[5] + k[6] * w[6] + k[7] * w[7] + k[8] * w[8];
        // This is the reversed kernel over w[2..10], matching the second output of pairAtEdge.
        const int32_t b = k[8] * w[2] + k[7] * w[3] + k[6] * w[4] + k[5] * w[5] + k[4] * w[6] +
                          k[3] * w[7] + k[2] * w[8] + k[1] * w[9] + k[0] * w[10];
        d[2 * j] = clamp16(a);
        d[2 * j + 1] = clamp16(b);
    }
    // The trailing pairs whose windows pass n - 1 are clamped again.
    for (int32_t j = lastInterior; j < pairs; ++j) {
        pairAtEdge(k, j, n, read, d[2 * j], d[2 * j + 1]);
    }
}

// The first output of a pair filters the window at 3j - 4 with the kernel,
// the second the window at 3j - 2 with the kernel reversed.
struct PairKernels {
    int32_t forward[9];
    int32_t reversed[9];
    simd_filter::ColumnKernel forwardColumns;
    simd_filter::ColumnKernel reversedColumns;
};

// Builds both orientations once per plane, so the vector paths do not reverse the kernel per
// output.
PairKernels makePairKernels(const int32_t* k) {
    PairKernels kernels;
    for (int32_t t = 0; t < 9; ++t) {
        kernels.forward[t] = k[t];
        kernels.reversed[t] = k[8 - t];
    }
    kernels.forwardColumns = simd_filter::makeColumnKernel(kernels.forward, 9);
    kernels.reversedColumns = simd_filter::makeColumnKernel(kernels.reversed, 9);
    return kernels;
}

// Eight rows a vector, as the fixed-ratio passes do; borders read clamped columns.
void filterEightRows3to2(const PairKernels& kernels, const unsigned short* const* in, int32_t n,
                         unsigned short* const* out, int32_t outputs, RowFilterScratch& scratch) {
    using namespace simd_filter;
    // The caller must have reserved scratch for n columns and outputs results; processPlane does
    // this before filtering.
    auto* columns = static_cast<Lanes*>(scratch.columns());
    auto* results = static_cast<Lanes*>(scratch.results());
    transposeRowsIn(in, n, &columns->v);
    // Returns a pointer straight into the transposed columns when all nine taps lie inside [0, n).
    // Otherwise it fills the caller's window with edge-clamped columns and returns that instead.
    const auto windowAt = [&](int32_t start, __m128i* window) -> const __m128i* {
        if (start >= 0 && start + 8 < n) {
            return &columns[static_cast<size_t>(start)].v;
        }
        for (int32_t t = 0; t < 9; ++t) {
            window[t] = columns[static_cast<size_t>(std::min(std::max(start + t, 0), n - 1))].v;
        }
        return window;
    };
    __m128i window[9];
    // Each j writes results 2j and 2j + 1, and outputs is even, so no result slot is left
    // unwritten.
    for (int32_t j = 0; 2 * j < outputs; ++j) {
        results[static_cast<size_t>(2 * j)].v =
            filterEight<9, false, 9>(windowAt(3 * j - 4, window), kernels.forwardColumns);
        // The window starting at 3j - 2 with the reversed kernel gives the output centred at 3j +
        // 2.
        results[static_cast<size_t>(2 * j + 1)].v =
            filterEight<9, false, 9>(windowAt(3 * j - 2, window), kernels.reversedColumns);
    }
    // Scatters the results back, one output row per input row.
    transposeRowsOut(&results->v, outputs, out);
}

// Filters one output row from nine intermediate rows over all columns.
void filterColumnsSimd3to2(const int32_t* k, const simd_filter::ColumnKernel& kernel,
                           const unsigned short* const* r, unsigned short* d, int32_t columns) {
    int32_t x = 0;
    // The AVX2 routine returns the column it reached, and the SSE2 and scalar loops go on from
    // there. Without AVX2 they start at 0.
    if (filter_avx2::available()) {
        x = filter_avx2::filterColumns(r, k, 9, 9, false, d, 0, columns);
    }
    // Eight columns are taken per step, using the column form of the same kernel.
    for (; x + 8 <= columns; x += 8) {
        __m128i u[9];
        for (int32_t t = 0; t < 9; ++t) {
            u[t] = simd_filter::load8(r[t] + x);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x),
                         simd_filter::filterEight<9, false, 9>(u, kernel));
    }
    // The leftover columns, fewer than eight, are done one at a time with the same shift of 9.
    for (; x < columns; ++x) {
        int32_t sum = 0;
        for (int32_t t = 0; t < 9; ++t) {
            sum += k[t] * r[t][x];
        }
        d[x] = clamp16(sum);
    }
}

}  // namespace

// mProcessor is given this object at construction. The allocator is cloned, so the caller's
// instance need not outlive this object.
template <typename T>
DownScale3to2<T>::DownScale3to2(const Oxel::Memory::MemAllocator& allocator)
    : mAllocator(allocator.clone()), mProcessor(this) {}

template <typename T>
ErrorValue DownScale3to2<T>::kernelForSharpness(int32_t sharpness, int32_t& taps,
                                                const int32_t*& kernel) {
    // Sharpness bands of 50 starting at 100. For example, 220 falls below 250 and picks index 3.
    // Anything below 100, negatives included, picks 0, and 300 or more picks 5.
    int32_t index = 5;
    if (sharpness < 100) {
        index = 0;
    } else if (sharpness < 150) {
        index = 1;
    } else if (sharpness < 200) {
        index = 2;
    } else if (sharpness < 250) {
        index = 3;
    } else if (sharpness < 300) {
        index = 4;
    }
    taps = kTaps;
    kernel = kKernels[index];
    return ErrorValue();
}

template <typename T>
ErrorValue DownScale3to2<T>::applyThreading() {
    // Pushes the model, group and thread count in that order and stops at the first error. The
    // member value set by the caller stays stored even when pushing it fails.
    ErrorValue result = mProcessor.setThreadingModel(mThreadingModel);
    if (!result.isError()) {
        result = mProcessor.setThreadGroupId(mThreadGroupId);
    }
    if (!result.isError()) {
        result = mProcessor.setNumThreads(mNumThreads);
    }
    return result;
}

template <typename T>
ErrorValue DownScale3to2<T>::setNumThreads(int32_t threads) {
    if (threads < 1) {
        return ErrorValue("Number of threads for downsampling is to low!");
    }
    // More than three threads is capped at three, since no more than three planes can run at once.
    mNumThreads = threads < 4 ? threads : 3;
    return applyThreading();
}

template <typename T>
ErrorValue DownScale3to2<T>::setThreadingModel(const std::string& model) {
    // An invalid model is rejected before it is stored.
    ErrorValue valid = checkThreadingModel(model);
    if (valid.isError()) {
        return valid;
    }
    // Setting the same model again does not push the settings to the processor.
    if (model == mThreadingModel) {
        return ErrorValue();
    }
    mThreadingModel = model;
    return applyThreading();
}

template <typename T>
ErrorValue DownScale3to2<T>::setThreadGroupId(const std::string& group) {
    if (group == mThreadGroupId) {
        return ErrorValue();
    }
    mThreadGroupId = group;
    return applyThreading();
}

template <typename T>
ErrorValue DownScale3to2<T>::run(const Brovik::img<T>& input, Brovik::img<T>& output,
                                 int32_t sharpness) {
    try {
        mInputWidth = input.cols();
        mInputHeight = input.rows();
        // The 64-bit product avoids overflow for large widths. For a width of 101, 202 / 3 = 67,
        // and clearing bit 0 gives 66. Even sizes let every output pair be complete.
        mOutputWidth = (2 * static_cast<int64_t>(mInputWidth) / 3) & ~1;
        mOutputHeight = (2 * static_cast<int64_t>(mInputHeight) / 3) & ~1;
        // The worker hands out exactly planes 0, 1 and 2.
        if (input.colors() != 3) {
            throw ErrorValue("input has %d planes instead of 3", input.colors());
        }
        // Inputs narrower or shorter than 3 round to 0 and are rejected here.
        if (mOutputWidth < 2 || mOutputHeight < 2) {
            throw ErrorValue("a %dx%d image is too small to downscale by 3:2", mInputWidth,
                             mInputHeight);
        }
        const Brovik::ImgAlignment alignment;
        // The intermediate has the input height and the output width, because rows are filtered
        // first. Reusing the member keeps the buffer between frames.
        mIntermediate.resize(3, mInputHeight, mOutputWidth, alignment, *mAllocator);
        output.resize(3, mOutputHeight, mOutputWidth, alignment, *mAllocator);
        int32_t taps = 0;
        const int32_t* kernel = nullptr;
        // The null and tap-count checks after this guard the filters, which read exactly nine
        // taps.
        ErrorValue chosen = kernelForSharpness(sharpness, taps, kernel);
        if (chosen.isError()) {
            throw chosen;
        }
        if (kernel == nullptr) {
            throw ErrorValue("no kernel for sharpness %d", sharpness);
        }
        if (taps != kTaps) {
            throw ErrorValue("kernel for sharpness %d has %d tabs instead of 9", sharpness, taps);
        }
        processPlanes(input, output, mIntermediate, kernel);
        return ErrorValue();
    } catch (ErrorValue& failure) {
        failure.addMessage("DownSample3to2 failed.");
        return failure;
    } catch (const std::bad_alloc& failure) {
        ErrorValue result("out of memory (%s)", failure.what());
        result.addMessage("DownSample3to2 failed.");
        return result;
    }
}

template <typename T>
void DownScale3to2<T>::processPlanes(const Brovik::img<T>& input, Brovik::img<T>& output,
                                     Brovik::img<T>& intermediate, const int32_t* kernel) {
    // Must come first, because both branches read the images, kernel and scratch that prepare
    // stores.
    mProcessor.prepare(&input, &output, &intermediate, kernel);
    // Only a count of three, the cap, hands planes to the processor's threads. Lower counts run
    // the planes one after another in the calling thread.
    if (mNumThreads > 2) {
        ErrorValue result = mProcessor.run();
        if (result.isError()) {
            throw result;
        }
        return;
    }
    for (int32_t plane = 0; plane < input.colors(); ++plane) {
        ErrorValue result = mProcessor.processPlane(plane);
        if (result.isError()) {
            throw result;
        }
    }
}

template <typename T>
void DownScale3to2<T>::ParallelProcessor::prepare(const Brovik::img<T>* input,
                                                  Brovik::img<T>* output,
                                                  Brovik::img<T>* intermediate,
                                                  const int32_t* kernel) {
    mInput = input;
    mOutput = output;
    mIntermediate = intermediate;
    mKernel = kernel;
    // Made here, in the calling thread, for whichever thread takes a plane.
    if (input != nullptr && intermediate != nullptr) {
        // The vector only grows, giving one scratch entry per plane, so concurrent planes never
        // share buffers.
        if (mScratch.size() < static_cast<size_t>(input->colors())) {
            mScratch.resize(static_cast<size_t>(input->colors()));
        }
        // Reserves space for the input width of columns and the intermediate width of results,
        // which covers the row filters.
        for (RowFilterScratch& room : mScratch) {
            room.reserve(input->cols(), intermediate->cols());
        }
    }
}

template <typename T>
ErrorValue DownScale3to2<T>::ParallelProcessor::processPlane(int32_t plane) {
    // The plane must exist in all three images. Calling this before prepare fails here because
    // mInput is still null.
    if (mInput == nullptr || plane < 0 || plane >= mInput->colors() || plane >= mOutput->colors() ||
        plane >= mIntermediate->colors()) {
        return ErrorValue("internal error: no plane %d to downscale", plane);
    }
    const size_t p = static_cast<size_t>(plane);
    const Brovik::matrix<T>& in = mInput->planes()[p];
    Brovik::matrix<T>& between = mIntermediate->planes()[p];
    Brovik::matrix<T>& out = mOutput->planes()[p];
    const int32_t height = in.rows();
    const int32_t width = in.cols();
    const int32_t columns = between.cols();
    // Rebuilt for each plane from the kernel stored by prepare.
    const PairKernels kernels = makePairKernels(mKernel);
    if (p >= mScratch.size()) {
        return ErrorValue("internal error: plane %d was not prepared", plane);
    }
    RowFilterScratch& scratch = mScratch[p];
    // Normally already satisfied by prepare. This covers a plane wider than the one prepare
    // reserved for.
    if (!scratch.fits(width, columns)) {
        scratch.reserve(width, columns);
    }
    const auto filterRows = [&](int32_t first, int32_t end) {
        int32_t r = first;
        const unsigned short* rowsIn[16];
        unsigned short* rowsOut[16];
        if (filter_avx2::available()) {
            // The pair's two kernels as two phases, centred at 3j and 3j + 2.
            const int32_t* const pairKernels[2] = {kernels.forward, kernels.reversed};
            // Phase 0 advances the centre by 2 and phase 1 by 1, so the centres run 0, 2, 3, 5, 6,
            // ..., three input samples per pair.
            const int32_t steps[2] = {2, 1};
            filter_avx2::RowWalk walk;
            walk.kernels = pairKernels;
            walk.steps = steps;
            walk.phases = 2;
            walk.taps = 9;
            // Shift 9 matches clamp16.
            walk.shift = 9;
            walk.columns = scratch.columns();
            walk.results = scratch.results();
            for (; r + 16 <= end; r += 16) {
                for (int32_t i = 0; i < 16; ++i) {
                    rowsIn[i] = in.row(r + i);
                    rowsOut[i] = between.row(r + i);
                }
                // A false return stops the AVX2 blocks, and the remaining rows fall through to the
                // SSE2 and scalar loops.
                if (!filter_avx2::filterRows(rowsIn, width, rowsOut, columns, walk)) {
                    break;
                }
            }
        }
        for (; r + 8 <= end; r += 8) {
            for (int32_t i = 0; i < 8; ++i) {
                rowsIn[i] = in.row(r + i);
                rowsOut[i] = between.row(r + i);
            }
            filterEightRows3to2(kernels, rowsIn, width, rowsOut, columns, scratch);
        }
        // Rows left over after the eight-row blocks, fewer than eight, are filtered one by one.
        for (; r < end; ++r) {
            filterRow3to2(mKernel, in.row(r), width, between.row(r), columns);
        }
    };
    const auto filterPair = [&](int32_t j) {
        const unsigned short* window[9];
        for (int32_t t = 0; t < 9; ++t) {
            // The first output row of the pair reads intermediate rows 3j - 4 .. 3j + 4, clamped
            // to the plane.
            window[t] = between.row(std::min(std::max(3 * j - 4 + t, 0), height - 1));
        }
        filterColumnsSimd3to2(kernels.forward, kernels.forwardColumns, window, out.row(2 * j),
                              columns);
        for (int32_t t = 0; t < 9; ++t) {
            // The second row reads 3j - 2 .. 3j + 6 with the reversed kernel.
            window[t] = between.row(std::min(std::max(3 * j - 2 + t, 0), height - 1));
        }
        filterColumnsSimd3to2(kernels.reversed, kernels.reversedColumns, window, out.row(2 * j + 1),
                              columns);
    };
    // Output rows follow soon after the rows they need, while those are cached.
    constexpr int32_t kChunkRows = 64;
    // out.rows() is even, so every output row belongs to a pair.
    const int32_t pairs = out.rows() / 2;
    int32_t j = 0;
    for (int32_t first = 0; first < height; first += kChunkRows) {
        const int32_t available = std::min(first + kChunkRows, height);
        filterRows(first, available);
        // A pair can be emitted once its last row, 3j + 6, has been filtered, or once all rows
        // have. With chunks of 64, the first chunk emits pairs 0..19 (3·19 + 6 = 63), and the
        // second emits up to j = 40 (126 < 128).
        for (; j < pairs && (available == height || 3 * j + 6 < available); ++j) {
            filterPair(j);
        }
    }
    return ErrorValue();
}

template class DownScale3to2<unsigned short>;
