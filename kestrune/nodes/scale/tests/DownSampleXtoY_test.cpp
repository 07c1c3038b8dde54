/*
 * Tests the DownSample engines, which shrink multi-plane 16-bit images by a ratio X:Y with a
 * polyphase kernel set and an optional overshoot limiter, run horizontally (direction 1),
 * vertically (2) or both ways (0). Global operator new and delete are replaced so that a test can
 * make the next allocation throw. referenceLine restates one filter pass in 64-bit arithmetic.
 * referenceHorizontal and referenceVertical apply it to every row or column, using the kernel set,
 * X and Y read back from the engine after it has run, so each comparison sees the kernels the
 * engine just designed. The remaining tests cover output sizes, threading settings, sharpness
 * redesigns, border and tiny-image cases, and error messages.
 */
#include "nodes/scale/engines/DownSampleXtoY.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "nodes/scale/tests/ScaleTestImages.h"

// Allocation failure on demand: the next operator new after arming throws.
// The replacements take their blocks from malloc and give them back to free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Number of allocations still to fail; zero or below means disarmed. It is atomic so that
// allocations from several threads can read and decrement it.
std::atomic<int> gFailingAllocations{0};
}  // namespace

void* operator new(size_t size) {
    // The load check leaves a disarmed counter untouched. fetch_sub returns the previous value, so
    // with the counter at 1 the first allocation to get here sees 1, throws, and leaves 0 behind.
    if (gFailingAllocations.load() > 0 && gFailingAllocations.fetch_sub(1) > 0) {
        throw std::bad_alloc();
    }
    // A zero-byte request still asks malloc for one byte, because malloc(0) may return null, which
    // would be taken for failure, and operator new must give a distinct non-null block.
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}
// The array form goes through the scalar operator new, so an armed counter fails it too.
void* operator new[](size_t size) {
    return ::operator new(size);
}
// The nothrow form also goes through the throwing path, so arming affects it as well; it turns the
// bad_alloc into the null result that nothrow callers test for.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return ::operator new(size, std::nothrow);
}
// Every delete variant hands the block to free, to match the malloc in operator new; this pairing
// is why the mismatched new/delete warning is turned off above.
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}

namespace {

using namespace scale_test;

// Runs one process call with defaults of sharpness 100, limit 200 and 7 taps; the limiter is off
// because the limit exceeds the sharpness. EXPECT_FALSE is non-fatal, so a failing call still
// returns whatever output it left.
Image runEngine(Engine& engine, const Image& input, int32_t direction, int32_t sharpness = 100,
                int32_t limit = 200, int32_t filterSize = 7) {
    Image output;
    const ErrorValue result =
        engine.process(input, output, sharpness, limit, filterSize, direction, &heap());
    EXPECT_FALSE(result.isError()) << result.getMsg();
    return output;
}

// The passes restated in 64 bits on one line of samples, every output on its own.
std::vector<unsigned short> referenceLine(const std::vector<unsigned short>& in, int32_t outputs,
                                          const FilterKernel& set, int32_t x, int32_t y,
                                          bool limiter, bool horizontal) {
    const int32_t n = static_cast<int32_t>(in.size());
    const int32_t taps = set.mNumTabs;
    const int32_t half = taps / 2;
    std::vector<unsigned short> out;
    for (int32_t k = 0; k < outputs; ++k) {
        // The source position of output k is floor(k*X/Y), computed in 64 bits so that k*X cannot
        // overflow, and the phase is k % Y. At 3:2, output 3 sits at position 4 and uses phase 1.
        const int32_t position = static_cast<int32_t>(static_cast<int64_t>(k) * x / y);
        const int32_t* c = set.kernel(k % y);
        // The limiter applies only where the window fits inside the line. The horizontal pass also
        // excludes the last position, whose window ends on the final sample. With 7 taps (half 3)
        // on 20 samples, positions 3..15 count as interior horizontally and 3..16 vertically.
        const bool interior = horizontal ? (position >= half && position < n - half - 1)
                                         : (position >= half && position < n - half);
        int64_t acc = 0;
        int32_t m = 65535, M = 0, left = 0, right = 0;
        for (int32_t t = 0; t < taps; ++t) {
            // Taps beyond either end read the nearest edge sample, which replicates the border.
            const int32_t s = in[static_cast<size_t>(std::clamp(position - half + t, 0, n - 1))];
            acc += static_cast<int64_t>(c[t]) * s;
            // Besides the weighted sum, the loop keeps the window's minimum and maximum and the
            // sums of the samples left and right of centre; the limiter uses all of them.
            m = std::min(m, s);
            M = std::max(M, s);
            left += t < half ? s : 0;
            right += t > half ? s : 0;
        }
        // Taps are scaled by 4096, so the sum is shifted right by 12 and clamped to the 16-bit
        // range. An impulse of 4096 under a tap of 518 gives 518; under a tap of -678 it gives 0.
        int32_t v = static_cast<int32_t>(std::clamp<int64_t>(acc >> 12, 0, 65535));
        // When the result leaves the window's range, it is first capped at 7/8 of the minimum or
        // 9/8 of the maximum. It is then blended toward that bound by w/1023, where w grows with
        // the imbalance between the left and right halves. A balanced window (w = 0) keeps only
        // the cap.
        if (interior && limiter) {
            const int32_t w = std::min(std::abs(left - right) / 4, 1023);
            if (v < m) {
                // Take the step 0,0,0,1000,1000,1000,1000 at position 10: left is 0, right is 3000
                // and w is 750. The raw 1005 exceeds M = 1000, so v = (273*1005 + 750*1000)/1023 =
                // 1001.
                v = ((1023 - w) * std::max(v, 7 * m / 8) + w * m) / 1023;
            } else if (v > M) {
                v = ((1023 - w) * std::min(v, 9 * M / 8) + w * M) / 1023;
            }
        }
        out.push_back(static_cast<unsigned short>(v));
    }
    return out;
}

// Filters every row of every plane on its own into a new image of outCols columns. It reads the
// engine's current kernel set, so call it only after the engine has processed with the same taps
// and sharpness.
Image referenceHorizontal(const Image& input, int32_t outCols, const Engine& engine, bool limiter) {
    Image out = constantImage(input.colors(), input.rows(), outCols, 0);
    for (int32_t p = 0; p < input.colors(); ++p) {
        for (int32_t r = 0; r < input.rows(); ++r) {
            const unsigned short* row = input.color(p).row(r);
            const std::vector<unsigned short> line =
                referenceLine(std::vector<unsigned short>(row, row + input.cols()), outCols,
                              *engine.getKernelSet(), engine.getX(), engine.getY(), limiter, true);
            std::copy(line.begin(), line.end(), out.color(p).row(r));
        }
    }
    return out;
}

// Works like referenceHorizontal but down each column: it gathers the column into a vector,
// filters it under the vertical interior rule, and writes the result back.
Image referenceVertical(const Image& input, int32_t outRows, const Engine& engine, bool limiter) {
    Image out = constantImage(input.colors(), outRows, input.cols(), 0);
    for (int32_t p = 0; p < input.colors(); ++p) {
        for (int32_t c = 0; c < input.cols(); ++c) {
            std::vector<unsigned short> column;
            for (int32_t r = 0; r < input.rows(); ++r) {
                column.push_back(input.color(p)(r, c));
            }
            const std::vector<unsigned short> line =
                referenceLine(column, outRows, *engine.getKernelSet(), engine.getX(), engine.getY(),
                              limiter, false);
            for (int32_t r = 0; r < outRows; ++r) {
                out.color(p)(r, c) = line[static_cast<size_t>(r)];
            }
        }
    }
    return out;
}

// Output sizes truncate in*Y/X. At 45:32, 1000 columns give 711 and 600 rows give 426, while an
// axis that is not filtered keeps its size.
TEST(DownSampleXtoYTest, OutputSizesFollowTheRatio) {
    const struct {
        const char* what;
        std::unique_ptr<Engine> engine;
        int32_t direction, cols, rows;
    } cases[] = {
        {"3:2 both", std::make_unique<DownSample3to2>(), 0, 666, 400},
        {"45:32 both", std::make_unique<DownSample45to32>(), 0, 711, 426},
        {"15:4 both", std::make_unique<DownSample15to4>(), 0, 266, 160},
        {"2:1 horizontal", std::make_unique<DownSample2to1>(), 1, 500, 600},
        {"2:1 vertical", std::make_unique<DownSample2to1>(), 2, 1000, 300},
        {"1:1 both", std::make_unique<DownSample1to1>(), 0, 1000, 600},
    };
    const Image input = constantImage(3, 600, 1000, 1234);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Image output = runEngine(*c.engine, input, c.direction);
        EXPECT_EQ(output.colors(), 3);
        EXPECT_EQ(output.cols(), c.cols);
        EXPECT_EQ(output.rows(), c.rows);
    }
}

// The 1:1 kernel 139, -678, 518, 4138, 518, -678, 139 along a row and down a column.
TEST(DownSampleXtoYTest, ImpulseAndStepResponses) {
    const struct {
        const char* what;
        std::vector<unsigned short> line;
        int32_t limit;
        int32_t from;
        std::vector<unsigned short> expected;
    } cases[] = {
        {"impulse",
         [] {
             // An impulse of 4096 returns the taps themselves. Output k reads sample 10 through
             // tap 13 - k, so outputs 7..13 show the kernel reversed and clamped, with the
             // negative taps turned to 0.
             std::vector<unsigned short> v(21, 0);
             v[10] = 4096;
             return v;
         }(),
         200,
         7,
         {139, 0, 518, 4138, 518, 0, 139}},
        {"step, limiter off",
         [] {
             // A step from 0 to 1000 at sample 10. Limit 101 is above sharpness 100, so the
             // limiter stays off and the 1131 overshoot passes through; output 7 gives 33, from
             // tap 139 reaching the edge.
             std::vector<unsigned short> v(20, 0);
             std::fill(v.begin() + 10, v.end(), 1000);
             return v;
         }(),
         101,
         7,
         {33, 0, 0, 1005, 1131, 966, 1000, 1000, 1000, 1000, 1000, 1000, 1000}},
        {"step, limiter on",
         [] {
             // Limit 100 equals sharpness 100, which turns the limiter on. Only outputs 10 and 11
             // overshoot 1000, and they become 1001 and 1063; the 33 lies inside its window's
             // range and stays.
             std::vector<unsigned short> v(20, 0);
             std::fill(v.begin() + 10, v.end(), 1000);
             return v;
         }(),
         100,
         7,
         {33, 0, 0, 1001, 1063, 966}},
    };
    for (const auto& c : cases) {
        const int32_t n = static_cast<int32_t>(c.line.size());
        for (int32_t direction : {1, 2}) {
            SCOPED_TRACE(testing::Message() << c.what << ", direction " << direction);
            const bool horizontal = direction == 1;
            // The line becomes one row for direction 1 or one column for direction 2. The other
            // index is always 0, so r + col is the sample's place in the line.
            const Image input = makeImage(1, horizontal ? 1 : n, horizontal ? n : 1,
                                          [&](int32_t, int32_t r, int32_t col) {
                                              return c.line[static_cast<size_t>(r + col)];
                                          });
            DownSample1to1 engine;
            const std::vector<unsigned short> out =
                samples(runEngine(engine, input, direction, 100, c.limit));
            ASSERT_EQ(out.size(), c.line.size());
            // Only the window starting at output 'from' is compared, which covers the response
            // around sample 10.
            EXPECT_EQ(std::vector<unsigned short>(out.begin() + c.from,
                                                  out.begin() + c.from + c.expected.size()),
                      c.expected);
        }
    }
}

TEST(DownSampleXtoYTest, ConstantPlanesStayConstant) {
    // The test uses 40000 on odd sizes, plus a one-plane image at 65535, the top of the clamped
    // range.
    const Image input = constantImage(3, 67, 97, 40000);
    const Image full = constantImage(1, 40, 50, 65535);
    for (auto& engine : allEngines()) {
        // The thread count is set before the strategies are tried, because a fresh stripes engine
        // without one refuses to process.
        ASSERT_FALSE(engine->setNumThreads(4).isError());
        for (const char* strategy : {"planes", "stripes"}) {
            ASSERT_FALSE(engine->setThreadingStrategy(strategy).isError());
            for (int32_t taps : {7, 9}) {
                // With the limit fixed at 100, sharpness 10 leaves the limiter off, while 100 and
                // 500 turn it on.
                for (int32_t sharpness : {10, 100, 500}) {
                    for (int32_t direction : {0, 1, 2}) {
                        SCOPED_TRACE(testing::Message()
                                     << engine->getX() << ":" << engine->getY() << " " << strategy
                                     << " taps " << taps << " sharpness " << sharpness
                                     << " direction " << direction);
                        for (const Image* image : {&input, &full}) {
                            const unsigned short v = image->color(0)(0, 0);
                            const std::vector<unsigned short> out = samples(
                                runEngine(*engine, *image, direction, sharpness, 100, taps));
                            ASSERT_FALSE(out.empty());
                            EXPECT_EQ(std::count(out.begin(), out.end(), v),
                                      static_cast<long>(out.size()));
                        }
                    }
                }
            }
        }
    }
}

// Every pass, border and interior, limiter on and off, against the restatement.
TEST(DownSampleXtoYTest, PassesMatchTheRestatedFilter) {
    // Tall enough for several chunks of rows, wide enough for every column block.
    const Image input = noiseImage(2, 150, 61);
    for (auto& engine : allEngines()) {
        for (int32_t taps : {7, 9}) {
            for (int32_t limit : {100, 101}) {
                SCOPED_TRACE(testing::Message() << engine->getX() << ":" << engine->getY()
                                                << " taps " << taps << " limit " << limit);
                // Each reference call follows the matching engine run, so it reads the kernels
                // just designed for these taps. Limit 100 turns the limiter on at sharpness 100
                // and 101 turns it off.
                const Image horizontal = runEngine(*engine, input, 1, 100, limit, taps);
                EXPECT_EQ(samples(horizontal), samples(referenceHorizontal(input, horizontal.cols(),
                                                                           *engine, limit <= 100)));
                const Image vertical = runEngine(*engine, input, 2, 100, limit, taps);
                EXPECT_EQ(samples(vertical), samples(referenceVertical(input, vertical.rows(),
                                                                       *engine, limit <= 100)));
                // Filtering both ways must equal the horizontal restatement followed by the
                // vertical one on its result, with the limiter setting applied to each pass.
                const Image both = runEngine(*engine, input, 0, 100, limit, taps);
                EXPECT_EQ(samples(both),
                          samples(referenceVertical(
                              referenceHorizontal(input, both.cols(), *engine, limit <= 100),
                              both.rows(), *engine, limit <= 100)));
            }
        }
    }
}

// Small sizes reach every border case: rows narrower than the window, fewer
// rows than a block of eight, outputs that start past the interior.
TEST(DownSampleXtoYTest, SmallSizesMatchTheRestatedFilter) {
    for (auto& engine : allEngines()) {
        for (int32_t rows : {1, 2, 3, 5, 8, 9, 17}) {
            for (int32_t cols : {1, 2, 3, 4, 7, 8, 9, 12, 17}) {
                const Image input = noiseImage(1, rows, cols, static_cast<uint32_t>(rows * cols));
                for (int32_t taps : {7, 9}) {
                    for (int32_t direction : {0, 1, 2}) {
                        SCOPED_TRACE(testing::Message() << engine->getX() << ":" << engine->getY()
                                                        << " " << cols << "x" << rows << " taps "
                                                        << taps << " direction " << direction);
                        const int32_t x = engine->getX(), y = engine->getY();
                        // Expected sizes truncate: at 2:1 a single column gives 1*1/2 = 0. Process
                        // must fail exactly when either output side drops below 1.
                        const int32_t outCols = direction == 2 ? cols : cols * y / x;
                        const int32_t outRows = direction == 1 ? rows : rows * y / x;
                        Image output;
                        const ErrorValue result =
                            engine->process(input, output, 100, 100, taps, direction, &heap());
                        ASSERT_EQ(result.isError(), outCols < 1 || outRows < 1) << result.getMsg();
                        if (result.isError()) {
                            continue;
                        }
                        // The expectation is built pass by pass with the limiter on, since limit
                        // 100 equals sharpness 100. Direction 1 skips the vertical pass and
                        // direction 2 skips the horizontal one.
                        Image expected = input;
                        if (direction != 2) {
                            expected = referenceHorizontal(expected, outCols, *engine, true);
                        }
                        if (direction != 1) {
                            expected = referenceVertical(expected, outRows, *engine, true);
                        }
                        EXPECT_EQ(samples(output), samples(expected));
                    }
                }
            }
        }
    }
}

// Kernels whose positive taps add up past 32767 overflow a 32-bit sum over
// full-scale samples; such designs are filtered in 64 bits.
TEST(DownSampleXtoYTest, VerySharpKernelsDoNotOverflow) {
    DownSample5to4 engine;
    // Sharpness 410 with 7 taps at 5:4 yields a design that the kernel set reports as needing wide
    // sums.
    ASSERT_FALSE(engine.setSharpness(410, 7).isError());
    ASSERT_TRUE(engine.getKernelSet()->needsWideSums());
    const Image input = noiseImage(1, 30, 40, 7);
    for (int32_t limit : {500, 400}) {
        SCOPED_TRACE(limit);
        // Limit 400 is at or below sharpness 410 and turns the limiter on; 500 leaves it off.
        const bool limiter = limit <= 410;
        const Image horizontal = runEngine(engine, input, 1, 410, limit, 7);
        EXPECT_EQ(samples(horizontal),
                  samples(referenceHorizontal(input, horizontal.cols(), engine, limiter)));
        const Image both = runEngine(engine, input, 0, 410, limit, 7);
        // The vertical reference runs on the engine's own horizontal output, which the assertion
        // above has already matched to the restatement.
        EXPECT_EQ(samples(both),
                  samples(referenceVertical(horizontal, both.rows(), engine, limiter)));
    }
    // Full scale under the positive taps of phase 0, zero under the negative ones.
    const int32_t* c = engine.getKernelSet()->kernel(0);
    const Image worst = makeImage(1, 1, 20, [c](int32_t, int32_t, int32_t col) {
        // t maps each column to the tap index of the window centred at position 10, which covers
        // columns 7..13. Columns outside that window are 0.
        const int32_t t = col - 10 + 3;
        return static_cast<unsigned short>(t >= 0 && t < 7 && c[t] > 0 ? 65535 : 0);
    });
    // Output 8 is phase 0 at position 10.
    EXPECT_EQ(runEngine(engine, worst, 1, 410, 500, 7).color(0)(0, 8), 65535);
}

TEST(DownSampleXtoYTest, SharpnessClampAndRedesign) {
    DownSample3to2 engine;
    // The constructor designs once.
    EXPECT_EQ(engine.getDesignCount(), 1);
    // Sharpness is clamped to 10..500, so 5 becomes 10 and triggers a second design.
    EXPECT_FALSE(engine.setSharpness(5, 7).isError());
    EXPECT_EQ(engine.getSharpness(), 10);
    EXPECT_EQ(engine.getDesignCount(), 2);
    // -20 also clamps to 10, the value already in use, so no design happens.
    EXPECT_FALSE(engine.setSharpness(-20, 7).isError());
    EXPECT_EQ(engine.getDesignCount(), 2);
    // 900 clamps to 500 and designs. 600 clamps to 500 as well, but the change to 9 taps still
    // forces a fourth design.
    EXPECT_FALSE(engine.setSharpness(900, 7).isError());
    EXPECT_EQ(engine.getSharpness(), 500);
    EXPECT_FALSE(engine.setSharpness(600, 9).isError());
    EXPECT_EQ(engine.getDesignCount(), 4);
    EXPECT_EQ(engine.getKernelSet()->mNumTabs, 9);

    // The iteration limit waits for the next redesign; negative means 100.
    const auto kernelsWith = [](int32_t iterations) {
        FilterKernel set;
        set.mIterationLimit = iterations;
        set.mTolerance = 0.001;
        // A standalone kernel set with a given iteration limit; the engine's phase 0 must match it
        // after a redesign at sharpness 200 with 7 taps.
        set.design(7, 3, 2, 200, 0);
        return std::vector<int32_t>(set.kernel(0), set.kernel(0) + 7);
    };
    const std::vector<int32_t> before(engine.getKernelSet()->kernel(0),
                                      engine.getKernelSet()->kernel(0) + 9);
    // setIterations stores the limit without redesigning, so phase 0 keeps its 9 taps.
    EXPECT_FALSE(engine.setIterations(0).isError());
    EXPECT_EQ(std::vector<int32_t>(engine.getKernelSet()->kernel(0),
                                   engine.getKernelSet()->kernel(0) + 9),
              before);
    // Changing the sharpness to 200 redesigns with the stored limit of 0.
    EXPECT_FALSE(engine.setSharpness(200, 7).isError());
    EXPECT_EQ(std::vector<int32_t>(engine.getKernelSet()->kernel(0),
                                   engine.getKernelSet()->kernel(0) + 7),
              kernelsWith(0));
    EXPECT_FALSE(engine.setIterations(-5).isError());
    // Sharpness goes to 201 first, because setting 200 again would match the current value and
    // skip the design. The return to 200 then redesigns, with -5 taken as 100.
    EXPECT_FALSE(engine.setSharpness(201, 7).isError());
    EXPECT_FALSE(engine.setSharpness(200, 7).isError());
    EXPECT_EQ(std::vector<int32_t>(engine.getKernelSet()->kernel(0),
                                   engine.getKernelSet()->kernel(0) + 7),
              kernelsWith(100));
    // The two limits must give different kernels, or the comparisons above could not tell them
    // apart.
    EXPECT_NE(kernelsWith(0), kernelsWith(100));
}

TEST(DownSampleXtoYTest, ThreadingSettings) {
    DownSample45to32 engine;
    // A count below 1 is refused, and the previous count of 1 stays.
    ErrorValue result = engine.setNumThreads(0);
    EXPECT_EQ(result.getMsg(), "Number of threads for downsampling is to low!");
    EXPECT_EQ(engine.getNumThreads(), 1);

    // Strategy names are matched by exact case; after the refusal, the planes strategy is still in
    // use.
    result = engine.setThreadingStrategy("Planes");
    EXPECT_EQ(result.getMsg(), "invalid threading strategy Planes");
    EXPECT_TRUE(engine.usesPlanesStrategy());

    // An unknown model is refused, and 'default' stays.
    result = engine.setThreadingModel("fibres");
    EXPECT_EQ(result.getMsg(), "invalid threading model 'fibres'");
    EXPECT_EQ(engine.getThreadingModel(), "default");

    // Nothing reaches the workers until a thread count is applied.
    EXPECT_FALSE(engine.setThreadingModel("default").isError());
    // Setting a model does not hand a count to the processors; theirs is still 0.
    EXPECT_EQ(engine.planesProcessor().getNumThreads(), 0);
    EXPECT_FALSE(engine.setThreadingModel("None").isError());
    // The model itself reaches the processors at once: both the planes and the vertical stripes
    // processor report THREADING_NONE.
    EXPECT_EQ(engine.planesProcessor().getThreadingMode(), THREADING_NONE);
    EXPECT_EQ(engine.stripesProcessorVertical().getThreadingMode(), THREADING_NONE);

    // Planes workers take at most one thread a colour plane.
    EXPECT_FALSE(engine.setNumThreads(5).isError());
    EXPECT_EQ(engine.planesProcessor().getNumThreads(), 3);
    // The vertical stripes processor takes all 5 threads, unlike the planes processor.
    EXPECT_EQ(engine.stripesProcessorVertical().getNumThreads(), 5);

    // A worker refusing the count names itself; the count stays.
    result = engine.setNumThreads(GenericParallelProcessor::kMaxThreads + 1);
    // rfind from position 0 checks that the message begins with the failing processor's name,
    // followed by its nested error.
    EXPECT_EQ(
        result.getMsg().rfind("setNumThreads failed for mStripesProcessorHorizontal\n  - ", 0), 0u)
        << result.getMsg();
    EXPECT_EQ(engine.getNumThreads(), 5);
}

TEST(DownSampleXtoYTest, FreshStripesNeedAThreadCount) {
    DownSample2to1 engine;
    ASSERT_FALSE(engine.setThreadingStrategy("stripes").isError());
    const Image input = constantImage(3, 20, 20, 7);
    Image output;
    const ErrorValue result = engine.process(input, output, 100, 200, 7, 0, &heap());
    // A fresh engine on stripes has not yet handed a thread count to its stripe processors, so
    // process fails until setNumThreads supplies one.
    EXPECT_EQ(result.getMsg(), "Invalid number of threads 0");
    ASSERT_FALSE(engine.setNumThreads(1).isError());
    EXPECT_FALSE(engine.process(input, output, 100, 200, 7, 0, &heap()).isError());
}

// Filter sizes without a pass and unknown directions succeed and write nothing.
TEST(DownSampleXtoYTest, NothingWrittenWithoutAPass) {
    const Image input = constantImage(3, 30, 40, 500);
    const struct {
        const char* what;
        int32_t filterSize, direction, outRows, outCols;
    } cases[] = {
        {"filter size 8", 8, 0, 15, 20},
        {"direction 3", 7, 3, 15, 20},
        {"direction -1", 7, -1, 15, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DownSample2to1 engine;
        // The output is pre-sized to what 2:1 gives from 30x40 and filled with 4242, so any write
        // would show.
        Image output(3, c.outRows, c.outCols, Brovik::ImgAlignment(64, 16, 0, 8, 1), heap());
        for (auto& plane : output.planes()) {
            plane.fill(4242);
        }
        // An even filter size and directions outside 0..2 return success without touching the
        // output.
        EXPECT_FALSE(
            engine.process(input, output, 100, 200, c.filterSize, c.direction, &heap()).isError());
        const std::vector<unsigned short> out = samples(output);
        EXPECT_EQ(std::count(out.begin(), out.end(), 4242), static_cast<long>(out.size()));
    }
}

TEST(DownSampleXtoYTest, BadSettingsGiveClearErrors) {
    DownSample2to1 engine;
    const Image input = constantImage(3, 8, 8, 1);
    Image output;
    // Zero, negative and oversized filter sizes are rejected with an 'invalid filter size'
    // message, and the stored size stays at 7.
    for (int32_t filterSize : {0, -3, 1000}) {
        SCOPED_TRACE(filterSize);
        const ErrorValue result = engine.process(input, output, 100, 200, filterSize, 0, &heap());
        EXPECT_TRUE(result.isError());
        EXPECT_NE(result.getMsg().find("invalid filter size"), std::string::npos);
        EXPECT_EQ(engine.getFilterSize(), 7);
    }
    // A null heap is an error.
    EXPECT_TRUE(engine.process(input, output, 100, 200, 7, 0, nullptr).isError());
}

// Tiny images: an empty output is refused; any other size is filtered with its
// borders replicated and nothing written past a row (the padding is watched).
TEST(DownSampleXtoYTest, TinyImages) {
    const struct {
        const char* what;
        std::unique_ptr<Engine> engine;
        int32_t rows, cols, direction;
        bool refused;
    } cases[] = {
        {"1x1 at 2:1", std::make_unique<DownSample2to1>(), 1, 1, 0, true},
        {"1 column at 2:1 horizontally", std::make_unique<DownSample2to1>(), 5, 1, 1, true},
        {"empty image", std::make_unique<DownSample3to2>(), 0, 0, 0, true},
        {"1x1 at 1:1", std::make_unique<DownSample1to1>(), 1, 1, 0, false},
        {"2x3 at 2:1", std::make_unique<DownSample2to1>(), 3, 2, 0, false},
        {"3 columns at 2:1, 9 taps", std::make_unique<DownSample2to1>(), 4, 3, 1, false},
        {"4 columns at 3:2", std::make_unique<DownSample3to2>(), 4, 4, 0, false},
        {"16 columns at 15:4", std::make_unique<DownSample15to4>(), 16, 16, 0, false},
        {"45 columns at 45:32", std::make_unique<DownSample45to32>(), 3, 45, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The empty case uses a default Image, with no planes or samples.
        const Image input = c.rows > 0 ? constantImage(2, c.rows, c.cols, 999) : Image();
        Image output;
        // Nine taps and limit 0. A 1x1 image at 2:1, or a single column halved horizontally, would
        // give a side of 0 and is refused, while 1:1 keeps 1x1.
        ErrorValue result = c.engine->process(input, output, 100, 0, 9, c.direction, &heap());
        EXPECT_EQ(result.isError(), c.refused) << result.getMsg();
        if (c.refused) {
            continue;
        }
        // Again into the same output, its padding now filled with a sentinel.
        for (auto& plane : output.planes()) {
            for (int32_t r = 0; r < plane.rows(); ++r) {
                // Each row is filled for stride()/2 samples, the row length the checks below use,
                // so the padding after cols() holds 0xBEEF.
                std::fill(plane.row(r), plane.row(r) + plane.stride() / 2, 0xBEEF);
            }
        }
        // The second run reuses the already sized output. Its columns must read 999 again, and its
        // padding must still hold 0xBEEF.
        result = c.engine->process(input, output, 100, 0, 9, c.direction, &heap());
        ASSERT_FALSE(result.isError()) << result.getMsg();
        for (const auto& plane : output.planes()) {
            for (int32_t r = 0; r < plane.rows(); ++r) {
                const unsigned short* row = plane.row(r);
                EXPECT_EQ(std::count(row, row + plane.cols(), 999), plane.cols()) << "row " << r;
                EXPECT_EQ(std::count(row + plane.cols(), row + plane.stride() / 2, 0xBEEF),
                          static_cast<long>(plane.stride() / 2 - plane.cols()))
                    << "row " << r;
            }
        }
    }
}

// Two planes with three threads: the planes run sequentially, every plane done.
TEST(DownSampleXtoYTest, PlaneCountsOtherThanThree) {
    for (int32_t planes : {1, 2, 4}) {
        SCOPED_TRACE(planes);
        DownSample3to2 engine;
        ASSERT_FALSE(engine.setNumThreads(3).isError());
        const Image input = noiseImage(planes, 30, 30);
        DownSample3to2 sequential;
        // The expected image comes from a fresh engine left at its default threading, and the
        // three-thread engine must match it for one, two and four planes.
        const Image expected = runEngine(sequential, input, 0);
        const Image output = runEngine(engine, input, 0);
        EXPECT_EQ(output.colors(), planes);
        EXPECT_EQ(samples(output), samples(expected));
    }
}

TEST(DownSampleXtoYTest, StripesPlanesAndSequentialAgree) {
    const Image input = noiseImage(3, 45, 71);
    for (auto& engine : allEngines()) {
        // Every run uses model None. The reference is one thread with planes; three planes threads
        // and 1, 4 or 80 stripes threads must give the same samples.
        ASSERT_FALSE(engine->setThreadingModel("None").isError());
        for (int32_t direction : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message()
                         << engine->getX() << ":" << engine->getY() << " direction " << direction);
            ASSERT_FALSE(engine->setNumThreads(1).isError());
            ASSERT_FALSE(engine->setThreadingStrategy("planes").isError());
            const std::vector<unsigned short> expected =
                samples(runEngine(*engine, input, direction, 300, 200));
            ASSERT_FALSE(engine->setNumThreads(3).isError());
            EXPECT_EQ(samples(runEngine(*engine, input, direction, 300, 200)), expected);
            ASSERT_FALSE(engine->setThreadingStrategy("stripes").isError());
            // 80 threads is more than the 45 input rows.
            for (int32_t threads : {1, 4, 80}) {
                ASSERT_FALSE(engine->setNumThreads(threads).isError());
                EXPECT_EQ(samples(runEngine(*engine, input, direction, 300, 200)), expected)
                    << threads << " stripes";
            }
        }
    }
}

TEST(DownSampleXtoYTest, OutOfMemoryBecomesAnError) {
    DownSample16to9 engine;
    const Image input = constantImage(3, 32, 32, 5);
    Image output;
    // A new filter size designs, and the design's first allocation fails.
    gFailingAllocations = 1;
    // Filter size 9 differs from the stored 7, which forces the design that the armed counter
    // fails.
    const ErrorValue result = engine.process(input, output, 100, 200, 9, 0, &heap());
    // The counter is disarmed right after the call, so allocations made by the assertions that
    // follow do not fail.
    gFailingAllocations = 0;
    EXPECT_TRUE(result.isError());
    EXPECT_NE(result.getMsg().find("out of memory"), std::string::npos) << result.getMsg();
    // The next call designs again and works.
    const std::vector<unsigned short> out = samples(runEngine(engine, input, 0, 100, 200, 9));
    // After the redesign succeeds, every sample must be 5.
    EXPECT_EQ(std::count(out.begin(), out.end(), 5), static_cast<long>(out.size()));
}

}  // namespace
