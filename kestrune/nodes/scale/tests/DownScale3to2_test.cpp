/*
 * Tests the 3:2 downscale engine for three-plane 16-bit images against a restatement of its
 * separable filter. The checks cover the kernel picked for each sharpness, the output sizes, exact
 * agreement on noise, hard edges and small sizes, the thread settings and the messages for inputs
 * it refuses. reference() runs referenceLine over every input row, then over each column of those
 * row results, so both axes use the same nine taps, shift and clamp. Engine instances are reused
 * across runs within a test, so setter calls made earlier stay in force for later runs.
 */
#include "nodes/scale/engines/DownScale3to2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "nodes/scale/tests/ScaleTestImages.h"

namespace {

using namespace scale_test;

// The engine's filter restated: sums of nine taps over edge-replicated
// samples, the second output of each pair with the kernel reversed.
std::vector<int32_t> referenceLine(const std::vector<int32_t>& in, int32_t outputs,
                                   const int32_t* k) {
    const int32_t n = static_cast<int32_t>(in.size());
    // Clamping the index repeats the first and last sample beyond the ends; with n = 31, index -4
    // reads in[0] and index 33 reads in[30].
    const auto at = [&](int32_t i) { return in[static_cast<size_t>(std::clamp(i, 0, n - 1))]; };
    std::vector<int32_t> out;
    // Each j turns the three inputs 3j..3j+2 into two outputs. The loop runs while 2j < outputs,
    // and callers pass an even count, so exactly `outputs` samples come back.
    for (int32_t j = 0; 2 * j < outputs; ++j) {
        int32_t a = 0, b = 0;
        for (int32_t t = 0; t < 9; ++t) {
            // The first output of the pair is centred on 3j; for j = 0 it reads indices -4..4,
            // clamped to 0..4.
            a += k[t] * at(3 * j - 4 + t);
            // The second output reads 3j+6 down to 3j-2, so it is centred on 3j+2 with the kernel
            // mirrored; for j = 0 it reads indices 6 down to -2.
            b += k[t] * at(3 * j + 6 - t);
        }
        // Shifting by 9 divides by 512, the kernel sum that KernelsBySharpness checks. Results
        // below zero or above 65535, from the negative lobes, are clamped, so the stored value is
        // always in the 16-bit range.
        out.push_back(std::clamp(a >> 9, 0, 65535));
        out.push_back(std::clamp(b >> 9, 0, 65535));
    }
    return out;
}

Image reference(const Image& input, int32_t sharpness) {
    int32_t taps = 0;
    const int32_t* k = nullptr;
    // The kernel is taken from the engine itself, so this compares the filtering and not the
    // coefficients; the tap count is not used and nine taps are assumed.
    EXPECT_FALSE(DownScale3to2<unsigned short>::kernelForSharpness(sharpness, taps, k).isError());
    // Two thirds, rounded down, then with the low bit cleared so outputs come in pairs: 1001
    // columns give 667, then 666; 3 columns give 2.
    const int32_t w = (2 * input.cols() / 3) & ~1;
    const int32_t h = (2 * input.rows() / 3) & ~1;
    Image out = constantImage(input.colors(), h, w, 0);
    for (int32_t p = 0; p < input.colors(); ++p) {
        std::vector<std::vector<int32_t>> rows;
        // Rows are filtered first. Each row result is already shifted and clamped, so the vertical
        // pass starts from 16-bit-range values.
        for (int32_t r = 0; r < input.rows(); ++r) {
            const unsigned short* row = input.color(p).row(r);
            rows.push_back(referenceLine(std::vector<int32_t>(row, row + input.cols()), w, k));
        }
        for (int32_t c = 0; c < w; ++c) {
            std::vector<int32_t> column;
            for (const auto& row : rows) {
                column.push_back(row[static_cast<size_t>(c)]);
            }
            // Each column of the row results is filtered down to h samples and written into the
            // output plane.
            const std::vector<int32_t> line = referenceLine(column, h, k);
            for (int32_t r = 0; r < h; ++r) {
                out.color(p)(r, c) = static_cast<unsigned short>(line[static_cast<size_t>(r)]);
            }
        }
    }
    return out;
}

// On failure the engine's message is reported, but the output is still returned so the caller's
// comparisons run.
Image runEngine(DownScale3to2<unsigned short>& engine, const Image& input, int32_t sharpness) {
    Image output;
    const ErrorValue result = engine.run(input, output, sharpness);
    EXPECT_FALSE(result.isError()) << result.getMsg();
    return output;
}

// Below 100 the first kernel applies and from 300 up the last one; 100, 150, 249 and 299 each
// select a different kernel.
TEST(DownScale3to2Test, KernelsBySharpness) {
    const struct {
        int32_t sharpness;
        std::vector<int32_t> kernel;
    } cases[] = {
        {-1, {4, 11, -71, 49, 364, 228, -61, -26, 14}},
        {99, {4, 11, -71, 49, 364, 228, -61, -26, 14}},
        {100, {-10, 21, -23, -10, 401, 187, -77, 30, -7}},
        {150, {8, 6, -83, 29, 395, 273, -90, -52, 26}},
        {249, {-23, 22, -31, -91, 515, 307, -213, 36, -10}},
        {299, {-33, 23, -26, -174, 609, 407, -324, 40, -10}},
        {300, {-46, 26, -18, -304, 758, 544, -489, 48, -7}},
        {5000, {-46, 26, -18, -304, 758, 544, -489, 48, -7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sharpness);
        int32_t taps = 0;
        const int32_t* kernel = nullptr;
        EXPECT_FALSE(
            DownScale3to2<unsigned short>::kernelForSharpness(c.sharpness, taps, kernel).isError());
        ASSERT_EQ(taps, 9);
        EXPECT_EQ(std::vector<int32_t>(kernel, kernel + 9), c.kernel);
        int32_t sum = 0;
        for (int32_t t = 0; t < 9; ++t) {
            sum += kernel[t];
        }
        // A sum of 512 lets a flat field pass unchanged through the >>9 shift.
        EXPECT_EQ(sum, 512);
    }
}

// A constant of 321 must survive everywhere, borders included, because edge samples are repeated
// and the kernel sums to 512. The 3x3 case is the smallest size accepted.
TEST(DownScale3to2Test, OutputSizes) {
    const struct {
        int32_t cols, rows, outCols, outRows;
    } cases[] = {
        {1920, 1080, 1280, 720},
        {1000, 1000, 666, 666},
        {1001, 30, 666, 20},
        {3, 3, 2, 2},
    };
    DownScale3to2<unsigned short> engine(heap());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cols << "x" << c.rows);
        const Image output = runEngine(engine, constantImage(3, c.rows, c.cols, 321), 100);
        EXPECT_EQ(output.colors(), 3);
        EXPECT_EQ(output.cols(), c.outCols);
        EXPECT_EQ(output.rows(), c.outRows);
        // outputWidth() reports the width of the most recent run.
        EXPECT_EQ(engine.outputWidth(), c.outCols);
        const std::vector<unsigned short> out = samples(output);
        EXPECT_EQ(std::count(out.begin(), out.end(), 321), static_cast<long>(out.size()));
    }
}

// Noise with full-scale spikes and a hard edge: borders, interior and the
// clamping of overshoot on both sides of the edge.
TEST(DownScale3to2Test, MatchesTheRestatedFilter) {
    // noise is 151 rows by 50 columns. edge is 20 rows by 31 columns and full-scale where c >= 16
    // or r >= 10, so it has one vertical and one horizontal step.
    const Image noise = noiseImage(3, 151, 50);
    const Image edge = makeImage(3, 20, 31, [](int32_t, int32_t r, int32_t c) {
        return static_cast<unsigned short>(c >= 16 || r >= 10 ? 65535 : 0);
    });
    DownScale3to2<unsigned short> engine(heap());
    for (int32_t sharpness : {0, 120, 170, 220, 270, 400}) {
        SCOPED_TRACE(sharpness);
        EXPECT_EQ(samples(runEngine(engine, noise, sharpness)),
                  samples(reference(noise, sharpness)));
        const Image output = runEngine(engine, edge, sharpness);
        EXPECT_EQ(samples(output), samples(reference(edge, sharpness)));
    }
    // The sharpest kernel overshoots past both ends of the range.
    const Image output = runEngine(engine, edge, 300);
    const unsigned short* row = output.color(0).row(0);
    int32_t taps = 0;
    const int32_t* k = nullptr;
    ASSERT_FALSE(DownScale3to2<unsigned short>::kernelForSharpness(300, taps, k).isError());
    std::vector<int32_t> line(31, 0);
    std::fill(line.begin() + 16, line.end(), 65535);
    int32_t unclampedBelow = 0, unclampedAbove = 0;
    // 31 columns give 20 outputs; j = 0..9 checks the even ones, 0 to 18.
    for (int32_t j = 0; 2 * j < 20; ++j) {
        int32_t a = 0;
        for (int32_t t = 0; t < 9; ++t) {
            a += k[t] * line[static_cast<size_t>(std::clamp(3 * j - 4 + t, 0, 30))];
        }
        // Counting raw results on each side of the range shows that both clamps are actually used
        // at sharpness 300.
        unclampedBelow += (a >> 9) < 0;
        unclampedAbove += (a >> 9) > 65535;
        EXPECT_EQ(row[2 * j], std::clamp(a >> 9, 0, 65535)) << "output " << 2 * j;
    }
    EXPECT_GT(unclampedBelow, 0);
    EXPECT_GT(unclampedAbove, 0);
}

TEST(DownScale3to2Test, SmallSizesMatchTheRestatedFilter) {
    DownScale3to2<unsigned short> engine(heap());
    // These sizes sit around multiples of three and are small enough that taps reach past both
    // borders at once. The seed rows + 31 * cols gives each size its own noise.
    for (int32_t rows : {3, 4, 5, 8, 9, 12, 17, 25}) {
        for (int32_t cols : {3, 4, 5, 7, 8, 9, 11, 12, 13, 17, 25}) {
            SCOPED_TRACE(testing::Message() << cols << "x" << rows);
            const Image input = noiseImage(3, rows, cols, static_cast<uint32_t>(rows + 31 * cols));
            EXPECT_EQ(samples(runEngine(engine, input, 300)), samples(reference(input, 300)));
        }
    }
}

TEST(DownScale3to2Test, ThreadSettings) {
    DownScale3to2<unsigned short> engine(heap());
    // A request for 8 threads reads back as 3. A refused count of 0 keeps the previous value of 2.
    EXPECT_FALSE(engine.setNumThreads(8).isError());
    EXPECT_EQ(engine.getNumThreads(), 3);
    EXPECT_FALSE(engine.setNumThreads(2).isError());
    EXPECT_EQ(engine.getNumThreads(), 2);
    ErrorValue result = engine.setNumThreads(0);
    EXPECT_EQ(result.getMsg(), "Number of threads for downsampling is to low!");
    EXPECT_EQ(engine.getNumThreads(), 2);
    // An unknown threading model is refused and the model stays "default".
    result = engine.setThreadingModel("fibres");
    EXPECT_EQ(result.getMsg(), "invalid threading model 'fibres'");
    EXPECT_EQ(engine.getThreadingModel(), "default");
    EXPECT_FALSE(engine.setThreadingModel("None").isError());
    EXPECT_EQ(engine.getThreadingModel(), "None");
    EXPECT_FALSE(engine.setThreadGroupId("group").isError());

    // Sequential (2 threads) and three items in the calling thread agree.
    const Image input = noiseImage(3, 40, 40, 3);
    const std::vector<unsigned short> sequential = samples(runEngine(engine, input, 200));
    EXPECT_FALSE(engine.setNumThreads(3).isError());
    EXPECT_EQ(samples(runEngine(engine, input, 200)), sequential);
}

// Both thread counts must produce the same messages, each prefixed by the engine's failure line.
// Image() has no planes. "1x30" is columns by rows, from 30 rows of 1 column; 2x2 is refused while
// 3x3 is accepted.
TEST(DownScale3to2Test, RefusesWhatItCannotFilter) {
    const struct {
        const char* what;
        Image input;
        const char* text;
    } cases[] = {
        {"one plane", constantImage(1, 30, 30, 1), "input has 1 planes instead of 3"},
        {"four planes", constantImage(4, 30, 30, 1), "input has 4 planes instead of 3"},
        {"no planes", Image(), "input has 0 planes instead of 3"},
        {"2x2", constantImage(3, 2, 2, 1), "a 2x2 image is too small to downscale by 3:2"},
        {"1x30", constantImage(3, 30, 1, 1), "a 1x30 image is too small to downscale by 3:2"},
    };
    for (int32_t threads : {1, 3}) {
        DownScale3to2<unsigned short> engine(heap());
        ASSERT_FALSE(engine.setThreadingModel("None").isError());
        ASSERT_FALSE(engine.setNumThreads(threads).isError());
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << threads << " threads");
            Image output;
            const ErrorValue result = engine.run(c.input, output, 100);
            EXPECT_EQ(result.getMsg(), std::string("DownSample3to2 failed.\n  - ") + c.text);
        }
    }
}

}  // namespace
