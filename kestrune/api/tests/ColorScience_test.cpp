/*
 * Tests the colour science both directly on its data sets and through the decoder settings. The
 * checks cover the shape and ordering of the gain tables, exact output at calibrated knots, and
 * worked examples to the digits they are quoted with. They also cover interpolation in reciprocal
 * temperature, the inversion of gains back to temperature and tint, exact error texts, and which
 * data set the settings pick for a camera, processing version and colour switch. The switch is an
 * environment variable, so the fixture unsets it around every test to keep one test's setting out
 * of the next.
 */
#include "api/ColorScience.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "api/HiddenSwitches.h"

namespace {

using namespace ZariRar;
using namespace ZariRarPrivate;

// Reciprocal CCT is switched on for every science built here; the mired interpolation test below
// depends on it.
ColorScience scienceOf(const ColorDataSet* set) {
    ColorScience science;
    science.selectColorDataSet(set);
    science.setReciprocalCct(true);
    return science;
}

// The header says setProcessingSettingsVersion never fails, so the expectation only guards that
// promise.
ZariRarDecoderSettings settingsOf(CameraType camera, double version) {
    ZariRarDecoderSettings s;
    s.setCameraType(camera);
    EXPECT_FALSE(s.setProcessingSettingsVersion(version).isError());
    return s;
}

struct Gains {
    double r, g, b;
};

// On failure the test records a failed expectation and gets zero gains back.
Gains gainsAt(const ColorScience& science, double cct, double tint = 0.0) {
    Gains gains{0, 0, 0};
    const ZariRar::ErrorValue result =
        science.calcGainFactors2(gains.r, gains.g, gains.b, cct, tint);
    EXPECT_FALSE(result.isError()) << result.getMsg();
    return gains;
}

class ColorScienceTest : public testing::Test {
protected:
    // Tests that set the switch rely on TearDown to clear it again.
    void SetUp() override { ::unsetenv(colorAltSwitchName().c_str()); }
    void TearDown() override { ::unsetenv(colorAltSwitchName().c_str()); }
};

// Checks each data set's row counts, temperature span and tint mode. For example, the alternative
// Q50/Q51 set has 18 gain rows over 2000 to 11000 K but keeps the plain set's 4 matrix rows.
TEST_F(ColorScienceTest, DataSetsHaveTheirShape) {
    const struct {
        const ColorDataSet* set;
        uint32_t gainRows;
        uint32_t matrixRows;
        double first;
        double last;
        uint32_t tintMode;
    } sets[] = {
        {&colorDataTorvaV1, 17, 17, 2000, 11000, 1},
        {&colorDataTorvaV3, 17, 17, 2000, 11000, 1},
        {&colorDataQ50Q51, 4, 4, 3200, 7000, 2},
        {&colorDataQ50Q51Alt, 18, 4, 2000, 11000, 2},
    };
    for (const auto& s : sets) {
        EXPECT_EQ(s.set->gainRows, s.gainRows);
        EXPECT_EQ(s.set->matrixRows, s.matrixRows);
        EXPECT_EQ(s.set->firstGainTemperature, s.first);
        EXPECT_EQ(s.set->lastGainTemperature, s.last);
        EXPECT_EQ(s.set->tintMode, s.tintMode);
        // The first column of the gain table must rise strictly, since interpolation searches
        // these knots in order.
        for (uint32_t i = 1; i < s.set->gainRows; ++i) {
            EXPECT_LT(s.set->gainTable[i - 1][0], s.set->gainTable[i][0]);
        }
    }
}

// At a temperature that is a table knot, gains and matrices must equal the stored values exactly,
// with no tolerance. Any arithmetic applied at a knot would therefore show up here as a failure.
TEST_F(ColorScienceTest, CalibratedRowsComeOutExactly) {
    const struct {
        const ColorDataSet* set;
        double cct;
        double r, g, b, slope;
    } rows[] = {
        {&colorDataTorvaV1, 5600, 1.64496170551578, 1.0, 1.36672332519109, 0.807252833447887},
        {&colorDataQ50Q51, 3200, 1.0, 1.11, 2.01, 1.29601227266691},
        {&colorDataQ50Q51, 4300, 1.05, 1.0, 1.47, 1.04143034095236},
        {&colorDataQ50Q51, 5600, 1.15, 1.0, 1.21, 0.896929624358976},
        {&colorDataQ50Q51, 7000, 1.25, 1.0, 1.21, 0.812318307036174},
        {&colorDataQ50Q51Alt, 3200, 1.0, 1.13512056363776, 2.04500518215132, 1.29601227266691},
        {&colorDataQ50Q51Alt, 5600, 1.18321431650583, 1.0, 1.31171822358487, 0.896929624358976},
    };
    for (const auto& row : rows) {
        const Gains gains = gainsAt(scienceOf(row.set), row.cct);
        EXPECT_EQ(gains.r, row.r) << row.cct;
        EXPECT_EQ(gains.g, row.g) << row.cct;
        EXPECT_EQ(gains.b, row.b) << row.cct;
        bool found = false;
        // The knot's row index differs between data sets, so every row is searched for the
        // temperature together with its slope in column 4.
        for (uint32_t i = 0; i < row.set->gainRows; ++i) {
            found = found ||
                    (row.set->gainTable[i][0] == row.cct && row.set->gainTable[i][4] == row.slope);
        }
        EXPECT_TRUE(found) << row.cct;
    }

    // Matrix knots are compared element by element, again exactly.
    const struct {
        const ColorDataSet* set;
        double cct;
        ColorMatrix m;
    } matrices[] = {
        {&colorDataTorvaV3,
         5600,
         {{1.17663915622627, -0.119021321513649, -0.0576178347126177, -0.0193674563856593,
           1.06056985911443, -0.0412024027287747, 0.0367493398626877, -0.201921693671208,
           1.16517235380852}}},
        {&colorDataTorvaV1,
         5600,
         {{1.94514495821684, -0.828136722388312, -0.117008235828525, -0.134090242496999,
           1.46586096538039, -0.331770722883391, 0.00217162176973022, -0.453819154449872,
           1.45164753268014}}},
        {&colorDataQ50Q51,
         3200,
         {{2.0772, -0.80352, -0.27368, -0.15296, 1.33023, -0.17727, -0.14565, -0.67441, 1.82006}}},
        {&colorDataQ50Q51,
         4300,
         {{2.09393, -1.02355, -0.07037, -0.15911, 1.38962, -0.23051, -0.07442, -0.56323, 1.63766}}},
        {&colorDataQ50Q51Alt,
         5600,
         {{2.02414, -1.15368, 0.12954, -0.12929, 1.42129, -0.292, -0.04094, -0.4821, 1.52304}}},
        {&colorDataQ50Q51,
         7000,
         {{2.09931, -1.26079, 0.16148, -0.15856, 1.46409, -0.30553, -0.02907, -0.49858, 1.52764}}},
    };
    for (const auto& c : matrices) {
        ColorMatrix m{};
        ASSERT_FALSE(scienceOf(c.set).calcMatrix(m, c.cct).isError());
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(m.m[i], c.m.m[i]) << c.cct << " element " << i;
        }
    }
}

// Half a unit of the last digit a value is quoted with.
double quotedTolerance(const std::string& quoted) {
    // Example: "1.198" has three decimals and gives 0.0005, "4870" gives 0.5, and "10.000000"
    // gives 5e-7.
    const size_t point = quoted.find('.');
    const int decimals = point == std::string::npos ? 0 : int(quoted.size() - point - 1);
    return 0.5 * std::pow(10.0, -decimals);
}

// The worked examples of the colour science, each to the digits it is quoted
// with: the settings' data set turns temperatures into gains and gains into
// temperatures.
TEST_F(ColorScienceTest, WorkedExamplesComeOutAsQuoted) {
    struct Record {
        CameraType camera;
        double version;
    };
    const Record torva3{Torva, 3.0}, torva1{Torva, 1.0}, q50{Q50, 1.0};
    // GainsFor turns temperature and tint into gains. TemperatureOf turns gains into temperature
    // and tint. GainsReadBack does the first and feeds the result to the second. SetWhiteBalance
    // goes through the settings with derive and reads back the temperature and tint they store.
    enum Kind { GainsFor, TemperatureOf, GainsReadBack, SetWhiteBalance };
    const struct {
        const char* what;
        Record record;
        Kind kind;
        double in[3];             // temperature and tint, or gains
        const char* quoted[3];    // gains, or temperature and tint
        // Entries that quote only two values leave the third pointer null, and the comparison loop
        // stops there.
        bool outOfRange = false;  // beyond the table (for the settings: code 1)
    } examples[] = {
        {"Torva 5600 K",
         torva3,
         GainsFor,
         {5600, 0},
         {"1.64496170551578", "1.00000000000000", "1.36672332519109"}},
        {"Q50/Q51 5600 K tint 10", q50, GainsFor, {5600, 10}, {"1.0", "1.198", "1.058"}},
        {"Q50/Q51 tint 10 reads back",
         q50,
         GainsReadBack,
         {5600, 10},
         {"5600.000000", "10.000000"}},
        {"Torva unit gains", torva3, TemperatureOf, {1, 1, 1}, {"4870", "13.9"}},
        {"Torva beyond the low end", torva3, TemperatureOf, {0.5, 1, 4.5}, {"0", "0"}, true},
        {"Torva beyond the high end", torva3, TemperatureOf, {3, 1, 0.5}, {"0", "0"}, true},
        {"Torva white balance 1, 1, 1", torva3, SetWhiteBalance, {1, 1, 1}, {"4870", "13.9"}},
        {"Torva 1.0 white balance 1, 1, 1", torva1, SetWhiteBalance, {1, 1, 1}, {"4870", "13.9"}},
        {"Q50 white balance 1, 1, 1", q50, SetWhiteBalance, {1, 1, 1}, {"6626", "6.42"}},
        // Refused: temperature and tint stay those of the gains before.
        {"Q50 white balance beyond", q50, SetWhiteBalance, {0.5, 1, 4.5}, {"6626", "6.42"}, true},
    };
    for (const auto& e : examples) {
        ZariRarDecoderSettings settings = settingsOf(e.record.camera, e.record.version);
        double got[3] = {0, 0, 0};
        // The flag starts as the opposite of the expected value, so a path that never writes it
        // fails. GainsFor produces no flag at all and sets it false.
        bool outOfRange = !e.outOfRange;
        if (e.kind == GainsFor || e.kind == GainsReadBack) {
            ASSERT_FALSE(
                settings.calcWhiteBalanceGainFactors(got[0], got[1], got[2], e.in[0], e.in[1])
                    .isError())
                << e.what;
            outOfRange = false;
        }
        if (e.kind == TemperatureOf || e.kind == GainsReadBack) {
            // TemperatureOf inverts the given gains, while GainsReadBack inverts the gains it has
            // just computed.
            const double gains[3] = {e.kind == TemperatureOf ? e.in[0] : got[0],
                                     e.kind == TemperatureOf ? e.in[1] : got[1],
                                     e.kind == TemperatureOf ? e.in[2] : got[2]};
            ASSERT_FALSE(settings.calcCCT(got[0], got[1], outOfRange, gains[0], gains[1], gains[2])
                             .isError())
                << e.what;
        }
        if (e.kind == SetWhiteBalance) {
            // Unit gains are stored first, giving 6626 K and tint 6.42 on Q50. The refused call
            // must then leave exactly these values in place.
            if (e.outOfRange) {
                ASSERT_FALSE(settings.setWhiteBalance(1, 1, 1, true).isError()) << e.what;
            }
            const ZariRar::ErrorValue result =
                settings.setWhiteBalance(e.in[0], e.in[1], e.in[2], true);
            // Code 1 marks gains beyond the table. The message is compared exactly and must be
            // empty on success.
            outOfRange = result.getErrorCode() == 1;
            EXPECT_STREQ(result.getMsg(), e.outOfRange ? "RGB gains out of range" : "") << e.what;
            got[0] = settings.getCorrelatedColorTemperature();
            got[1] = settings.getGreenMagentaTint();
        }
        EXPECT_EQ(outOfRange, e.outOfRange) << e.what;
        for (int i = 0; i < 3 && e.quoted[i] != nullptr; ++i) {
            EXPECT_NEAR(got[i], std::stod(e.quoted[i]), quotedTolerance(e.quoted[i]))
                << e.what << " value " << i;
        }
    }
}

// Temperatures below the first knot take the first row, and those above the last knot take the
// last row. Between knots the weight is taken in reciprocal temperature. For 4950 K between 4700
// and 5100 K that weight is about 0.644, against 0.625 linear in kelvin. The blue gains of the two
// weights differ by more than 1e-4, which proves the mired rule is the one in use.
TEST_F(ColorScienceTest, TorvaGainsClampAndInterpolateInMired) {
    const ColorScience science = scienceOf(&colorDataTorvaV3);
    const double(*table)[5] = colorDataTorvaV3.gainTable;
    const Gains at1000 = gainsAt(science, 1000);
    EXPECT_EQ(at1000.b, table[0][3]);
    const Gains at20000 = gainsAt(science, 20000);
    EXPECT_EQ(at20000.r, table[16][1]);

    // 4950 K lies between the 4700 and 5100 K rows (10 and 11).
    const double wu = (1 / 4950.0 - 1 / 4700.0) / (1 / 5100.0 - 1 / 4700.0);
    const Gains between = gainsAt(science, 4950);
    EXPECT_NEAR(between.r, wu * table[11][1] + (1 - wu) * table[10][1], 1e-14);
    EXPECT_NEAR(between.b, wu * table[11][3] + (1 - wu) * table[10][3], 1e-14);
    const double kelvinWeight = (4950.0 - 4700.0) / (5100.0 - 4700.0);
    EXPECT_GT(
        std::fabs(between.b - (kelvinWeight * table[11][3] + (1 - kelvinWeight) * table[10][3])),
        1e-4);

    // Temperature 0 gives unit gains without an error, while NaN is refused.
    const Gains none = gainsAt(science, 0);
    EXPECT_EQ(none.r + none.g + none.b, 3.0);
    double r = 0, g = 0, b = 0;
    EXPECT_TRUE(science.calcGainFactors2(r, g, b, std::nan(""), 0).isError());
}

// For each set, every knot's gains must invert to that knot's temperature within a relative 1e-6
// and a tint of 0. The monotone ratio check skips the plain Q50/Q51 set, whose rows are calibrated
// rather than derived.
TEST_F(ColorScienceTest, DerivedRowsMoveWithTemperatureAndInvertToTheirKnots) {
    for (const ColorDataSet* set : {&colorDataTorvaV1, &colorDataQ50Q51, &colorDataQ50Q51Alt}) {
        const ColorScience science = scienceOf(set);
        for (uint32_t i = 0; i < set->gainRows; ++i) {
            const double* row = set->gainTable[i];
            if (i > 0 && set != &colorDataQ50Q51) {
                // Derived rows: a lower temperature needs more blue and less red, relative to
                // green.
                const double* below = set->gainTable[i - 1];
                EXPECT_GT(below[3] / below[2], row[3] / row[2]) << row[0];
                EXPECT_LT(below[1] / below[2], row[1] / row[2]) << row[0];
            }
            // Tint starts at 99 and the flag at true, so the call must overwrite both.
            double cct = 0, tint = 99;
            bool outOfRange = true;
            ASSERT_FALSE(science.calcCCT(cct, tint, outOfRange, row[1], row[2], row[3]).isError());
            EXPECT_FALSE(outOfRange) << row[0];
            EXPECT_NEAR(cct, row[0], 1e-6 * row[0]);
            EXPECT_NEAR(tint, 0.0, 1e-6) << row[0];
        }
        // Between the knots, temperature and tint come back too.
        for (double kelvin : {3333.0, 4950.0, 6000.0}) {
            const Gains g = gainsAt(science, kelvin, 5.0);
            double cct = 0, tint = 0;
            bool outOfRange = true;
            ASSERT_FALSE(science.calcCCT(cct, tint, outOfRange, g.r, g.g, g.b).isError());
            EXPECT_NEAR(cct, kelvin, 40.0);
            EXPECT_NEAR(tint, 5.0, 0.5);
        }
    }
}

// With zero green the inner text is nested in the outer one, the flag stays true and temperature
// and tint are set to 0. A NaN gain and a missing data set are refused too, each with its own
// text.
TEST_F(ColorScienceTest, CalcCctFailures) {
    const ColorScience science = scienceOf(&colorDataTorvaV3);
    double cct = 1, tint = 1;
    bool outOfRange = true;
    EXPECT_STREQ(science.calcCCT(cct, tint, outOfRange, 1, 0, 1).getMsg(),
                 "Could not derive CCT from gain factors (calcCCT: Chromaticity calculation "
                 "impossible. One of the 3 factors is null (1.000000,0.000000,1.000000))");
    EXPECT_TRUE(outOfRange);
    EXPECT_EQ(cct + tint, 0.0);
    EXPECT_TRUE(science.calcCCT(cct, tint, outOfRange, 1, std::nan(""), 1).isError());
    EXPECT_STREQ(scienceOf(nullptr).calcCCT(cct, tint, outOfRange, 1, 1, 1).getMsg(),
                 "Could not derive CCT from gain factors (calcCCT: No data set)");
}

// With slope 0.8 and green 1.1, a nonzero tint is refused because green is not 1. Tint 0, a
// negative slope or a NaN slope pass without error and leave the gains' sum unchanged.
TEST_F(ColorScienceTest, TintFailures) {
    double r = 1.2, g = 1.1, b = 1.3;
    const ColorScience torva = scienceOf(&colorDataTorvaV1);
    EXPECT_STREQ(torva.applyTintToGainFactors(r, g, b, 5, 0.8).getMsg(),
                 "applyTintToGainFactors: Tint is not implemented for slope == 0.800000, tint == "
                 "5.000000, g == 1.100000, as g != 1.0.");
    EXPECT_FALSE(torva.applyTintToGainFactors(r, g, b, 0, 0.8).isError());
    EXPECT_FALSE(torva.applyTintToGainFactors(r, g, b, 5, -1).isError());
    EXPECT_FALSE(torva.applyTintToGainFactors(r, g, b, 5, std::nan("")).isError());
    EXPECT_EQ(r + g + b, 1.2 + 1.1 + 1.3);

    // With green at 1, an oversized tint and a NaN tint are both refused with the out-of-range
    // text, and red stays untouched.
    g = 1.0;
    EXPECT_STREQ(torva.applyTintToGainFactors(r, g, b, 1e6, 0.8).getMsg(),
                 "applyTintToGainFactors: tint 1000000.000000 out of range for slope 0.800000");
    EXPECT_STREQ(torva.applyTintToGainFactors(r, g, b, std::nan(""), 0.8).getMsg(),
                 "applyTintToGainFactors: tint nan out of range for slope 0.800000");
    EXPECT_EQ(r, 1.2);

    // Each entry point reports a missing data set with its own prefix.
    const ColorScience none = scienceOf(nullptr);
    EXPECT_STREQ(none.calcGainFactors2(r, g, b, 5600, 0).getMsg(), "calcGainFactors2: No data set");
    EXPECT_STREQ(none.applyTintToGainFactors(r, g, b, 1, 1).getMsg(),
                 "applyTintToGainFactors: No data set");
    ColorMatrix m{};
    EXPECT_STREQ(none.calcMatrix(m, 5600).getMsg(), "calcMatrix: No data set");
}

TEST_F(ColorScienceTest, SettingsSelectTheirDataSet) {
    const struct {
        CameraType camera;
        double version;
        bool colorSwitch;
        const ColorDataSet* expected;
    } cases[] = {
        {Torva, 1.0, false, &colorDataTorvaV1}, {Torva, 3.0, false, &colorDataTorvaV3},
        {Torva, 4.0, false, &colorDataTorvaV3}, {Torva, 2.0, true, nullptr},
        {Q50, 1.0, true, &colorDataQ50Q51},     {Q51, 3.0, false, &colorDataQ50Q51},
        {Q51, 3.0, true, &colorDataQ50Q51Alt},  {static_cast<CameraType>(4), 1.0, false, nullptr},
    };
    for (const auto& c : cases) {
        if (c.colorSwitch) {
            ::setenv(colorAltSwitchName().c_str(), "1", 1);
        } else {
            ::unsetenv(colorAltSwitchName().c_str());
        }
        EXPECT_EQ(settingsDataSet(c.camera, c.version), c.expected) << c.camera << " " << c.version;
    }
}

// The refusal texts name the camera in capitals and quote the range of its data set. Q50 at
// version 1.0 accepts 8000 K although Q51 refuses 7001 K, and its red gain equals the 1.25 of the
// 7000 K row.
TEST_F(ColorScienceTest, SettingsAdoptedWhiteAndMatrices) {
    ZariRarDecoderSettings torva = settingsOf(Torva, 3.0);
    EXPECT_STREQ(torva.setAdoptedWhite(Planckian, 1999, 0, true).getMsg(),
                 "Calculation of whitebalance for TORVA failed due to illegal color temperature "
                 "1999.000000. Must be within [2000.000000  11000.000000]");
    ZariRarDecoderSettings q51 = settingsOf(Q51, 1.0);
    EXPECT_STREQ(q51.setAdoptedWhite(Planckian, 7001, 0, true).getMsg(),
                 "Calculation of whitebalance for Q51 failed due to illegal color temperature "
                 "7001.000000. Must be within [3200.000000  7000.000000]");
    ZariRarDecoderSettings q50 = settingsOf(Q50, 1.0);
    ASSERT_FALSE(q50.setAdoptedWhite(Planckian, 8000, 0, true).isError());
    double r = 0, g = 0, b = 0;
    q50.getWhiteBalance(r, g, b);
    EXPECT_EQ(r, 1.25);

    // Every derived Torva adopted white validates.
    for (double kelvin : {2000.0, 3200.0, 11000.0}) {
        ASSERT_FALSE(torva.setAdoptedWhite(Planckian, kelvin, 0, true).isError());
        EXPECT_FALSE(torva.validate().isError()) << kelvin << ": " << torva.validate().getMsg();
    }

    // 42 serves as a sentinel. With the switch variable present, even though empty, version 2.0 is
    // stored and Torva has no data set. The failing matrix call must then leave the matrix
    // untouched, and the ACES colour-space call returns no error without writing it.
    ColorMatrix m{};
    m.m[0] = 42;
    ZariRarDecoderSettings v2 = settingsOf(Torva, 1.0);
    ::setenv(colorAltSwitchName().c_str(), "", 1);
    ASSERT_FALSE(v2.setProcessingSettingsVersion(2.0).isError());
    EXPECT_STREQ(v2.calcColorMatrixV1(m, 5600, Torva, ITU709).getMsg(), "calcMatrix: No data set");
    EXPECT_EQ(m.m[0], 42);
    EXPECT_FALSE(v2.getColorSpaceMatrixV3(m, ACES).isError());
    EXPECT_EQ(m.m[0], 42);

    // The Q50 argument is ignored: the Torva 1.0 record picks V1's 5600 K matrix, which is then
    // multiplied exactly by the P3 output matrix.
    const ZariRarDecoderSettings v1 = settingsOf(Torva, 1.0);
    ColorMatrix p3{};
    ASSERT_FALSE(v1.calcColorMatrixV1(p3, 5600, Q50, P3).isError());
    const ColorMatrix expected =
        multiply(ColorMatrix{{1.94514495821684, -0.828136722388312, -0.117008235828525,
                              -0.134090242496999, 1.46586096538039, -0.331770722883391,
                              0.00217162176973022, -0.453819154449872, 1.45164753268014}},
                 kP3OutputMatrix);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(p3.m[i], expected.m[i]);
    }
    // White stays white through the camera and output matrices.
    ColorMatrix logK{};
    ASSERT_FALSE(v1.calcLogKMatrixV3(logK, 3200).isError());
    for (ColorSpace space : {ITU709, P3, Film}) {
        ASSERT_FALSE(v1.getColorSpaceMatrixV3(m, space).isError());
        const ColorMatrix product = multiply(m, logK);
        // Each row of output matrix times LogK matrix must sum to 1 within 1e-6.
        for (int row = 0; row < 3; ++row) {
            EXPECT_NEAR(product.m[row * 3] + product.m[row * 3 + 1] + product.m[row * 3 + 2], 1.0,
                        1e-6);
        }
    }
}

}  // namespace
