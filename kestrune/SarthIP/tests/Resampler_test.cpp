/*
 * Checks the resampler classes behind the Resampler interface: each is set up with
 * setHorizontalScale and setVerticalScale, then resample(destination, source) fills a 16-bit plane
 * or, through the colour driver, every colour of an image. Tests cover the method names, single
 * kernel values, the bicubic reduce-by-2 taps and clamping, the generic kernel resampler's
 * refusals and weights, and the GSL resampler, whose samples are compared with direct GSL fits on
 * the same windows. resampleBy picks a resampler from a method and scale pair, and the last tests
 * run every method through it over several size ratios, checking flat fields, ramps and borders.
 * Destinations start at a marker, so unwritten samples show.
 */
#include "SarthIP/Resampler.h"

#include <gsl/gsl_interp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Brovik::ImgAlignment;
using Image = Brovik::img<unsigned short>;
using Plane = Brovik::matrix<unsigned short>;

// Every plane in these tests is allocated from this one allocator.
const Oxel::Memory::StandardMemAllocator heap;

Plane filled(int32_t rows, int32_t cols, unsigned short value) {
    Plane plane(rows, cols, ImgAlignment(), heap);
    plane.fill(value);
    return plane;
}

// Sample (r, c) = f(r, c).
template <class F>
Plane made(int32_t rows, int32_t cols, F f) {
    Plane plane(rows, cols, ImgAlignment(), heap);
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c) {
            // The cast keeps the low 16 bits of f's result, so each f used below stays within 0 ..
            // 65535, for instance 1000 * c for c up to 7.
            plane(r, c) = static_cast<unsigned short>(f(r, c));
        }
    }
    return plane;
}

TEST(ResamplerTest, MethodNames) {
    const std::vector<std::pair<int32_t, std::string>> names = {
        {0, "bilinear"},         {1, "nn"},          {2, "bicubic"},    {3, "hermite"},
        {4, "triangle"},         {5, "bell"},        {6, "cosine"},     {7, "quadratic"},
        {8, "quadraticbspline"}, {9, "bcsplineGR"},  {10, "bsplineGR"}, {11, "GSLbilinear"},
        {12, "GSLpolynomial"},   {13, "GSLcspline"}, {14, "GSLakima"},  {15, "unknown"},
        {-1, "unknown"}};
    // Indices 0 to 14 each have a name; 15 and -1 both fall back to "unknown".
    for (const auto& entry : names) {
        EXPECT_EQ(Brovik::resamplingMethodName(entry.first), entry.second) << entry.first;
    }
}

TEST(ResamplerTest, KernelsInsideAndAtTheirSupportEdges) {
    const Brovik::TriangleFilter triangle;
    const Brovik::QuadraticFilter quadratic;
    const Brovik::CosineFilter cosine;
    const Brovik::HermiteFilter hermite;
    const Brovik::BellFilter bell;
    const Brovik::QuadraticBSplineFilter quadraticBSpline;
    // The Catmull-Rom case is the BCSpline built with arguments 0.0 and 0.5.
    const Brovik::BCSpline catmullRom(0.0, 0.5);
    const Brovik::BSpline bspline;
    // The kernel is held by reference; the filters declared above outlive the cases array.
    struct Case {
        const char* name;
        const Brovik::InterpolationFunction& kernel;
        double x;
        double value;
    };
    // Each kernel is checked inside its support and at or past its edge, where it must be 0;
    // catmull-rom goes negative between 1 and 2 (-0.0625 at 1.5), and the B-spline's 5/6 at 0 plus
    // 1/12 at each of -1 and 1 sums to 1.
    const Case cases[] = {
        {"triangle", triangle, 1.0, 0.0},
        {"triangle", triangle, -0.25, 0.75},
        {"quadratic", quadratic, 1.5, 0.0},
        {"quadratic", quadratic, 0.5, 0.5},
        {"quadratic", quadratic, 1.0, 0.0},
        {"cosine", cosine, -1.0, 0.0},
        {"cosine", cosine, 0.5, 0.5},
        {"cosine", cosine, 1.01, 0.0},
        {"hermite", hermite, 1.0, 0.0},
        {"hermite", hermite, 0.5, 0.5},
        {"bell", bell, 0.5, 0.5},
        {"bell", bell, 1.5, 0.0},
        {"quadratic b-spline", quadraticBSpline, 0.5, 0.5},
        {"quadratic b-spline", quadraticBSpline, -1.5, 0.0},
        {"catmull-rom", catmullRom, 0.0, 1.0},
        {"catmull-rom", catmullRom, 1.5, -0.0625},
        {"catmull-rom", catmullRom, -0.5, 0.5625},
        {"catmull-rom", catmullRom, 2.0, 0.0},
        {"b-spline (B 0.5)", bspline, 0.0, 5.0 / 6.0},
        {"b-spline (B 0.5)", bspline, 1.0, 1.0 / 12.0},
    };
    for (const Case& c : cases) {
        // The 1e-12 tolerance absorbs floating-point rounding in the kernel formulas.
        EXPECT_NEAR(c.kernel.evaluate(c.x), c.value, 1e-12) << c.name << " at " << c.x;
    }
    // The default BSpline has B 0.5 and C 0, which the "B 0.5" label in the cases relies on.
    EXPECT_EQ(bspline.B, 0.5);
    EXPECT_EQ(bspline.C, 0.0);
}

// Gives each test a fresh BicubicReduceBy2 with both scales at 0.5, the only scale it accepts;
// whatever a test changes on reducer, such as B, does not carry over to the next test.
class ReduceBy2Test : public ::testing::Test {
protected:
    void SetUp() override {
        reducer.setHorizontalScale(0.5);
        reducer.setVerticalScale(0.5);
    }
    Brovik::BicubicReduceBy2<unsigned short> reducer;
};

TEST_F(ReduceBy2Test, TapsSumToOneAndKeepAFlatField) {
    Plane destination = filled(8, 8, 7);
    // Worked: the taps -1/16, 9/16, 9/16 and -1/16 add to 16/16, so a flat 1000 stays 1000 after
    // both passes, edges included.
    ASSERT_FALSE(reducer.resample(destination, filled(16, 16, 1000)).isError());
    // The border too: taps beyond the source read its edge.
    for (int32_t r = 0; r < 8; ++r) {
        for (int32_t c = 0; c < 8; ++c) {
            EXPECT_EQ(destination(r, c), 1000) << r << "," << c;
        }
    }
}

TEST_F(ReduceBy2Test, TapsWeighTheFourNeighbours) {
    // Output column k reads source columns 2k - 1 .. 2k + 2 with -1/16, 9/16,
    // 9/16, -1/16, and rows likewise: an impulse at (5, 3) over 10000 is the
    // third tap of output (2, 1) in both directions and the first of (3, 2).
    const Plane source =
        made(12, 12, [](int32_t r, int32_t c) { return r == 5 && c == 3 ? 35600 : 10000; });
    Plane destination = filled(6, 6, 0);
    ASSERT_FALSE(reducer.resample(destination, source).isError());
    // Worked in integer steps: 25600 * 9 / 16 = 14400, then * 9 / 16 = 8100, so output (2, 1)
    // expects 18100.
    EXPECT_EQ(destination(2, 1), 10000 + 25600 * 9 / 16 * 9 / 16);
    // Output row 3 reads source rows 5 .. 8, so the impulse row is its first tap at -1/16: 25600 *
    // 9 / 16 / 16 = 900 below 10000.
    EXPECT_EQ(destination(3, 1), 10000 - 25600 * 9 / 16 / 16);
    EXPECT_EQ(destination(2, 2), 10000 - 25600 / 16 * 9 / 16);
    // Both taps are -1/16, and their product is positive: 25600 / 16 / 16 = 100 above 10000.
    EXPECT_EQ(destination(3, 2), 10000 + 25600 / 16 / 16);
    // Output (1, 1) reads rows and columns 1 .. 4, which miss row 5, so the impulse does not reach
    // it.
    EXPECT_EQ(destination(1, 1), 10000);
}

TEST_F(ReduceBy2Test, OvershootIsClampedNotWrapped) {
    // Negative lobes next to an edge give 69631 and -8191 before clamping.
    const Plane bright = made(8, 8, [](int32_t, int32_t c) { return c == 1 ? 0 : 65535; });
    Plane destination = filled(4, 4, 7);
    ASSERT_FALSE(reducer.resample(destination, bright).isError());
    // Output column 1 reads source columns 1..4.
    EXPECT_EQ(destination(1, 1), 65535);
    const Plane dark = made(8, 8, [](int32_t, int32_t c) { return c == 1 || c == 4 ? 65535 : 0; });
    ASSERT_FALSE(reducer.resample(destination, dark).isError());
    // Columns 1 and 4 bright at -1/16 each: -2 * 65535 / 16 = -8191.9, so -8191, clamped to 0.
    EXPECT_EQ(destination(1, 1), 0);
}

TEST_F(ReduceBy2Test, RefusesOtherScalesAndBadNormalisation) {
    Plane destination = filled(4, 4, 7);
    // A scale just below 0.5 is already refused.
    reducer.setHorizontalScale(0.4999);
    ErrorValue result = reducer.resample(destination, filled(8, 8, 1));
    EXPECT_TRUE(result.isError());
    EXPECT_EQ(result.getMsg(), "scale must be 0.5");

    reducer.setHorizontalScale(0.5);
    // With B set to 1e15 the call is refused; the text starts with a fixed prefix followed by the
    // filter values, hence the rfind at position 0.
    reducer.B = 1e15;
    result = reducer.resample(destination, filled(8, 8, 1));
    EXPECT_TRUE(result.isError());
    EXPECT_EQ(result.getMsg().rfind(
                  "reduceBy2: filter normalization incorrect or overflow: filter = (", 0),
              0u)
        << result.getMsg();
    // The refusal leaves the marker 7 in place.
    EXPECT_EQ(destination(1, 1), 7);
}

// BicubicResampler refuses both cases: scale 1.0 is reported as upsampling and 0.5 as an
// unimplemented downsampling.
TEST(ResamplerTest, BicubicResamplerOnlyReducesBy2) {
    Brovik::BicubicResampler<unsigned short> bicubic;
    Plane destination = filled(4, 4, 7);
    bicubic.setHorizontalScale(1.0);
    EXPECT_EQ(bicubic.resample(destination, filled(4, 4, 1)).getMsg(),
              "upsampling not yet implemented");
    bicubic.setHorizontalScale(0.5);
    EXPECT_EQ(bicubic.resample(destination, filled(8, 8, 1)).getMsg(),
              "Failed to downsample image using bi-cubic interpolation\n  - not yet implemented");
}

TEST(ResamplerTest, GenericRefusesUpSamplingMixedScalesAndMissingKernels) {
    Plane destination = filled(4, 4, 7);
    const Plane source = filled(8, 8, 100);
    struct Case {
        uint32_t method;
        double horizontal;
        double vertical;
        std::string message;
        int32_t code;
    };
    // Mixed directions and enlarging on both axes come back with code 0; a zero scale and methods
    // 0, 1 and 12 give ParamErr with code 4.
    const Case cases[] = {
        {4, 0.5, 2.0, "Please do not mix down- and up-sampling for width and height...", 0},
        {4, 2.0, 0.5, "Please do not mix down- and up-sampling for width and height...", 0},
        {4, 2.0, 2.0, "not yet implemented.", 0},
        {4, 0.0, 0.5, "Failed: <ParamErr>  invalid resampling scale (0.000000, 0.500000)", 4},
        {0, 0.5, 0.5, "Failed: <ParamErr>  unsupported method (0) for generic resampler!", 4},
        {1, 0.5, 0.5, "Failed: <ParamErr>  unsupported method (1) for generic resampler!", 4},
        {12, 0.5, 0.5, "Failed: <ParamErr>  unsupported method (12) for generic resampler!", 4},
    };
    for (const Case& c : cases) {
        Brovik::GenericResampler<unsigned short> generic(c.method);
        generic.setHorizontalScale(c.horizontal);
        generic.setVerticalScale(c.vertical);
        const ErrorValue result = generic.resample(destination, source);
        EXPECT_TRUE(result.isError());
        EXPECT_EQ(result.getMsg(), c.message);
        EXPECT_EQ(result.getErrorCode(), c.code);
        // No refusal writes into the destination.
        EXPECT_EQ(destination(1, 1), 7);
    }
}

TEST(ResamplerTest, GenericTapWeightsFollowTheDistances) {
    // A ramp 1000 * c; the triangle kernel interpolates it exactly, so the
    // horizontal pass gives 1000 * sx and the vertical one (rows at scale 1)
    // the nearest sample 1000 * xi; the result is their mean.
    const Plane ramp = made(6, 8, [](int32_t, int32_t c) { return 1000 * c; });
    Plane destination = filled(6, 6, 7);
    Brovik::GenericResampler<unsigned short> triangle(Brovik::RESAMPLE_TRIANGLE);
    triangle.setHorizontalScale(0.75);
    triangle.setVerticalScale(1.0);
    ASSERT_FALSE(triangle.resample(destination, ramp).isError());
    // Column 1: sx 1.333, xi 1; column 2: sx 2.667, xi 3.
    EXPECT_EQ(destination(2, 1), 1166);
    // Worked: (1333.3 + 1000) / 2 = 1166.7, stored as 1166, for column 1; for column 2, (2666.7 +
    // 3000) / 2 = 2833.3, stored as 2833.
    EXPECT_EQ(destination(2, 2), 2833);
    // Border rows take the nearest sample.
    EXPECT_EQ(destination(0, 2), 3000);
}

TEST(ResamplerTest, GenericBordersReadInsideTheSource) {
    // A destination larger than the source times the scale asks for positions
    // past the source; they read its last row and column.
    const Plane source = made(4, 4, [](int32_t r, int32_t c) { return 100 * r + c; });
    // Methods 2 through 10 are the kernels the generic resampler accepts.
    for (uint32_t method = 2; method <= 10; ++method) {
        Plane destination = filled(5, 5, 7);
        Brovik::GenericResampler<unsigned short> generic(method);
        generic.setHorizontalScale(0.5);
        generic.setVerticalScale(0.5);
        ASSERT_FALSE(generic.resample(destination, source).isError()) << method;
        // At scale 0.5, output index 4 maps to source position 8, past the last index 3, so (4, 4)
        // reads source (3, 3) = 100 * 3 + 3 = 303.
        EXPECT_EQ(destination(4, 4), 303) << method;
        EXPECT_EQ(destination(0, 4), 3) << method;
        EXPECT_EQ(destination(4, 0), 300) << method;
    }
}

// GSL on the window that the resampler uses for the sample at x.
unsigned short gslDirect(const gsl_interp_type* type, const std::vector<double>& positions,
                         const std::vector<double>& values, double x) {
    // Fits an interpolation of the window's length to the positions and values, evaluates it at x
    // and frees both GSL objects; both calls must return 0, success, which evaluation only gives
    // for an x inside the window. The result is clamped to 0 .. 65535 and truncated, as the
    // resampler's samples are.
    gsl_interp* interpolation = gsl_interp_alloc(type, positions.size());
    gsl_interp_accel* accelerator = gsl_interp_accel_alloc();
    EXPECT_EQ(gsl_interp_init(interpolation, positions.data(), values.data(), positions.size()), 0);
    double y = 0.0;
    EXPECT_EQ(gsl_interp_eval_e(interpolation, positions.data(), values.data(), x, accelerator, &y),
              0);
    gsl_interp_accel_free(accelerator);
    gsl_interp_free(interpolation);
    return static_cast<unsigned short>(std::max(0.0, std::min(65535.0, y)));
}

TEST(ResamplerTest, GslResultsEqualGslOnTheSameWindows) {
    struct Case {
        uint32_t method;
        const gsl_interp_type* type;
        std::vector<int64_t> offsets;
    };
    // Methods 11 to 14 use windows of 2, 3, 3 and 5 samples; linear's window skips the centre and
    // takes k - 1 and k + 1.
    const Case cases[] = {
        {11, gsl_interp_linear, {-1, 1}},
        {12, gsl_interp_polynomial, {-1, 0, 1}},
        {13, gsl_interp_cspline, {-1, 0, 1}},
        {14, gsl_interp_akima, {-2, -1, 0, 1, 2}},
    };
    // The c * c term curves each row, so the four methods give different values on the same
    // window.
    const Plane source =
        made(20, 30, [](int32_t r, int32_t c) { return (c * c * 37 + r * 11) % 60000; });
    const double hs = 0.7;
    const double vs = 0.6;
    for (const Case& c : cases) {
        Brovik::gslResampler<unsigned short> gsl(c.method);
        EXPECT_EQ(gsl.windowSize(), c.offsets.size());
        gsl.setHorizontalScale(hs);
        gsl.setVerticalScale(vs);
        Plane destination = filled(12, 21, 7);
        ASSERT_FALSE(gsl.resample(destination, source).isError()) << c.method;
        // Interior windows lie around k; the border's are moved inside the
        // source (linear writes its border from the nearest samples, below).
        const int64_t span = c.offsets.back() - c.offsets.front();
        // Linear's outer ring is checked separately after the loop, so it is left out here.
        const int32_t border = c.method == 11 ? 1 : 0;
        for (int32_t i = border; i < 12 - border; ++i) {
            // The reference reads the nearest source row, i / vs rounded, so only the horizontal
            // direction is fitted with GSL.
            const int32_t row = static_cast<int32_t>(i / vs + 0.5);
            for (int32_t j = border; j < 21 - border; ++j) {
                const double x = j / hs;
                // k is x rounded to the nearest source column.
                const int64_t k = static_cast<int64_t>(x + 0.5);
                // Worked: for akima at j = 20, x = 28.57 and k = 29; k - 2 = 27 exceeds 29 - 4 =
                // 25, so the window moves to columns 25 .. 29, which still hold x.
                const int64_t first =
                    std::max<int64_t>(0, std::min<int64_t>(k + c.offsets.front(), 29 - span));
                std::vector<double> positions, values;
                for (int64_t offset : c.offsets) {
                    const int64_t at = first + offset - c.offsets.front();
                    positions.push_back(double(at));
                    values.push_back(source(row, int32_t(at)));
                }
                ASSERT_EQ(destination(i, j), gslDirect(c.type, positions, values, x))
                    << c.method << " at " << i << "," << j;
            }
        }
    }
    // Linear writes its borders from the nearest samples.
    Brovik::gslResampler<unsigned short> linear(11);
    linear.setHorizontalScale(hs);
    linear.setVerticalScale(vs);
    Plane destination = filled(12, 21, 7);
    ASSERT_FALSE(linear.resample(destination, source).isError());
    // Worked: 7 / 0.7 = 10, so (0, 7) equals source (0, 10); (5, 0) takes row 5 / 0.6 = 8.33,
    // rounded to 8; (11, 20) takes row 18.33 and column 28.57, rounded to 18 and 29.
    EXPECT_EQ(destination(0, 7), source(0, 10));
    EXPECT_EQ(destination(5, 0), source(8, 0));
    EXPECT_EQ(destination(11, 20), source(18, 29));
}

TEST(ResamplerTest, GslUnsupportedMethodIsLinearAndEdgesStayInside) {
    // Method 3 is not a GSL method, so gslResampler falls back to linear with a two-sample window.
    Brovik::gslResampler<unsigned short> fallback(3);
    EXPECT_EQ(fallback.windowSize(), 2u);
    EXPECT_EQ(fallback.interpolationType(), gsl_interp_linear);

    // Enlarging asks for windows before the first and past the last column.
    const Plane source = made(4, 5, [](int32_t r, int32_t c) { return 1000 * c + r; });
    for (uint32_t method = 11; method <= 14; ++method) {
        Brovik::gslResampler<unsigned short> gsl(method);
        gsl.setHorizontalScale(3.0);
        gsl.setVerticalScale(3.0);
        Plane destination = filled(12, 16, 7);
        ASSERT_FALSE(gsl.resample(destination, source).isError()) << method;
        // At scale 3, output (5, 3) lies on column 1 and row 1.67, nearest row 2, giving 1002;
        // column 13 reads position 4.33, past the last column 4, and must stay between 4000 and
        // 4003.
        EXPECT_EQ(destination(5, 3), 1000 + 2) << method;
        EXPECT_LE(destination(9, 13), 4003) << method;
        EXPECT_GE(destination(9, 13), 4000) << method;
    }
}

// The resampler the resize node picks for a method and scale pair.
ErrorValue resampleBy(uint32_t method, double hs, double vs, Plane& destination,
                      const Plane& source) {
    // The unique_ptr owns the chosen resampler and destroys it on return.
    std::unique_ptr<Brovik::Resampler<unsigned short>> resampler;
    // Bicubic at exactly 0.5 on both axes takes the reduce-by-2 path; bicubic at any other scale
    // and every method up to RESAMPLE_BSPLINE_GR use GenericResampler, and the rest gslResampler.
    if (method == Brovik::RESAMPLE_BICUBIC && hs == 0.5 && vs == 0.5) {
        resampler = std::make_unique<Brovik::BicubicReduceBy2<unsigned short>>();
    } else if (method <= Brovik::RESAMPLE_BSPLINE_GR) {
        resampler = std::make_unique<Brovik::GenericResampler<unsigned short>>(method);
    } else {
        resampler = std::make_unique<Brovik::gslResampler<unsigned short>>(method);
    }
    resampler->setHorizontalScale(hs);
    resampler->setVerticalScale(vs);
    return resampler->resample(destination, source);
}

// Destination sizes; the scales are cols / 120 and rows / 90.
struct Ratio {
    int32_t cols, rows;  // destination size for a 120 x 90 source
};

TEST(ResamplerTest, GenericKernelsKeepFlatFieldsAndRampsOverTheirWholeSupport) {
    // Support 2 (methods 2, 9, 10) reaches the sample two to the left of the
    // nearest one whenever the exact position lies left of it.
    const Ratio ratios[] = {{80, 60}, {90, 68}, {44, 33}, {108, 81}, {60, 90}, {120, 54}, {97, 71}};
    const Plane flat = filled(90, 120, 30000);
    // 150 codes per sample along the rows, 100 along the columns.
    const Plane ramp = made(90, 120, [](int32_t r, int32_t c) { return 1000 + 150 * c + 100 * r; });
    // Every ratio keeps both scales at or below 1, since the generic resampler only reduces; {60,
    // 90} and {120, 54} leave one axis at scale 1.
    for (uint32_t method = 2; method <= 10; ++method) {
        for (const Ratio& ratio : ratios) {
            const double hs = ratio.cols / 120.0;
            const double vs = ratio.rows / 90.0;
            Plane destination = filled(ratio.rows, ratio.cols, 7);
            ASSERT_FALSE(resampleBy(method, hs, vs, destination, flat).isError());
            int32_t wrong = 0;
            for (int32_t i = 0; i < ratio.rows; ++i) {
                for (int32_t j = 0; j < ratio.cols; ++j) {
                    // Counts samples that differ from the flat value, so any weight set that does
                    // not sum to one shows up.
                    wrong += destination(i, j) != 30000;
                }
            }
            EXPECT_EQ(wrong, 0) << "method " << method << " to " << ratio.cols << "x" << ratio.rows;

            // Inside, the result is the mean of two interpolations, each off by
            // the other direction's rounding to the nearest sample: a quarter
            // sample at most, 37.5 codes along the rows and 25 along the columns.
            ASSERT_FALSE(resampleBy(method, hs, vs, destination, ramp).isError());
            double worst = 0;
            for (int32_t i = 0; i < ratio.rows; ++i) {
                const double sy = i / vs;
                // Rows and columns whose nearest source index lies within 2 of an edge are
                // skipped, since a support of 2 reaches past the edge there.
                if (std::round(sy) < 2 || std::round(sy) > 87) {
                    continue;
                }
                for (int32_t j = 0; j < ratio.cols; ++j) {
                    const double sx = j / hs;
                    if (std::round(sx) < 2 || std::round(sx) > 117) {
                        continue;
                    }
                    worst = std::max(worst,
                                     std::fabs(destination(i, j) - (1000 + 150 * sx + 100 * sy)));
                }
            }
            // The extra 1 allows for the integer result, giving a bound of 63.5 codes.
            EXPECT_LE(worst, 37.5 + 25 + 1)
                << "method " << method << " to " << ratio.cols << "x" << ratio.rows;
        }
    }
}

TEST(ResamplerTest, BordersAreFilteredNotLeftBlack) {
    // The reduce-by-2 path and the windowed GSL methods evaluate their outer
    // rows and columns with the window kept inside the source.
    const Ratio ratios[] = {{60, 45}, {80, 60}, {44, 33}, {108, 81}, {60, 90}, {180, 135}};
    const Plane flat = filled(90, 120, 30000);
    const Plane ramp = made(90, 120, [](int32_t r, int32_t c) { return 1000 + 150 * c + 100 * r; });
    // Method 2 at 60 x 45 (both scales 0.5) takes the reduce-by-2 path and the generic resampler
    // at the other ratios; 12 to 14 are the windowed GSL methods.
    for (uint32_t method : {2u, 12u, 13u, 14u}) {
        for (const Ratio& ratio : ratios) {
            const double hs = ratio.cols / 120.0;
            const double vs = ratio.rows / 90.0;
            // Only {180, 135} enlarges, by 1.5, and only the GSL methods accept that.
            if (method == 2 && hs > 1.0) {
                continue;  // the generic resampler only reduces
            }
            // Zero filling means a border left unwritten fails the flat check.
            Plane destination = filled(ratio.rows, ratio.cols, 0);
            ASSERT_FALSE(resampleBy(method, hs, vs, destination, flat).isError());
            // Corners, a sample one in from a corner and points on three edges.
            const int32_t edges[][2] = {
                {0, 0}, {0, ratio.cols - 1}, {ratio.rows - 1, 0}, {ratio.rows - 1, ratio.cols - 1},
                {1, 1}, {ratio.rows / 2, 0}, {0, ratio.cols / 2}, {ratio.rows / 2, ratio.cols - 2}};
            for (const auto& at : edges) {
                EXPECT_EQ(destination(at[0], at[1]), 30000)
                    << "method " << method << " to " << ratio.cols << "x" << ratio.rows << " at "
                    << at[0] << "," << at[1];
            }
            // On a ramp every edge sample lies within the source's range.
            ASSERT_FALSE(resampleBy(method, hs, vs, destination, ramp).isError());
            for (const auto& at : edges) {
                EXPECT_GE(destination(at[0], at[1]), 1000) << "method " << method;
                // ramp(89, 119) = 1000 + 17850 + 8900 = 27750, the source's largest value, so no
                // edge sample may overshoot it.
                EXPECT_LE(destination(at[0], at[1]), ramp(89, 119)) << "method " << method;
            }
        }
    }
}

TEST(ResamplerTest, DriverWalksTheColours) {
    // The driver resamples each colour of an image in turn; here three constant colours of 1000,
    // 2000 and 3000.
    Brovik::GenericResampler<unsigned short> generic(Brovik::RESAMPLE_TRIANGLE);
    generic.setHorizontalScale(0.5);
    generic.setVerticalScale(0.5);
    Image source(3, 8, 8, ImgAlignment(), heap);
    for (int32_t c = 0; c < 3; ++c) {
        source.color(c).fill(static_cast<unsigned short>(1000 * (c + 1)));
    }
    Image destination(3, 4, 4, ImgAlignment(), heap);
    ASSERT_FALSE(generic.resample(destination, source).isError());
    // Colour 2 stays 3000 after the triangle reduction.
    EXPECT_EQ(destination.color(2)(2, 2), 3000);

    Image two(2, 4, 4, ImgAlignment(), heap);
    // A two-colour destination against a three-colour source is refused by the driver.
    EXPECT_EQ(generic.resample(two, source).getMsg(),
              "Failed to resample images.\n  - src and dst image differ in number of colors.");

    Brovik::GenericResampler<unsigned short> none(Brovik::RESAMPLE_NN);
    none.setHorizontalScale(0.5);
    none.setVerticalScale(0.5);
    // Method 1's per-plane refusal comes back wrapped in the driver's text, which names colour 0
    // as the one that failed.
    EXPECT_EQ(none.resample(destination, source).getMsg(),
              "Failed to resample images.\n  - Resampling color 0 failed\n  - Failed: <ParamErr>  "
              "unsupported method (1) for generic resampler!");
}

}  // namespace
