#include "api/ColorDataSet.h"

#include <cstddef>

namespace ZariRarPrivate {

namespace {

// Scans a table once: the first temperature, the rows while their
// temperature is positive and the last positive temperature.
template <size_t Columns>
constexpr void scanTable(const double (*table)[Columns], double& first, double& last,
                         uint32_t& rows) {
    first = table[0][0];
    last = table[0][0];
    rows = 0;
    while (table[rows][0] > 0.0) {
        last = table[rows][0];
        ++rows;
    }
}

constexpr ColorDataSet makeDataSet(const double (*gains)[5], const double (*matrices)[10],
                                   uint32_t tintMode) {
    ColorDataSet set{gains, 0.0, 0.0, 0, matrices, 0.0, 0.0, 0, tintMode};
    scanTable(gains, set.firstGainTemperature, set.lastGainTemperature, set.gainRows);
    scanTable(matrices, set.firstMatrixTemperature, set.lastMatrixTemperature, set.matrixRows);
    return set;
}

// Torva gains. Only the 5600 K row is calibrated; every other row is derived:
// the camera's response to a Planckian white (CIE 1931 2 degree locus, Kim et
// al. approximation) seen through the inverse of the 5600 K version 1.0
// matrix, after a Bradford adaptation from 5600 K to D65, normalised to
// green = 1. The derived tint slopes keep the angle the 5600 K isotherm makes
// with the locus of the gains' chromaticities.
constexpr double kTorvaGains[][5] = {
    {2000, 0.707908270441225, 1, 3.92134447749238, 2.26101262820736},    // derived
    {2100, 0.754714826025844, 1, 3.66420066783067, 2.09114580292922},    // derived
    {2200, 0.800013703307384, 1, 3.43836334188532, 1.94479190586872},    // derived
    {2400, 0.886077300251296, 1, 3.06732300573729, 1.73116829496796},    // derived
    {2600, 0.965659936364535, 1, 2.77621585902654, 1.55929153350672},    // derived
    {2900, 1.0733796387859, 1, 2.44298713811264, 1.36808834774335},      // derived
    {3200, 1.16862784227376, 1, 2.19414918099936, 1.23028440528722},     // derived
    {3500, 1.25324261952362, 1, 2.00203478890249, 1.12740254508751},     // derived
    {3900, 1.3523489267474, 1, 1.80564038460895, 1.02584714361804},      // derived
    {4300, 1.43909289937097, 1, 1.65758983123902, 0.961297772746286},    // derived
    {4700, 1.5135080764276, 1, 1.54438666191314, 0.902389505593129},     // derived
    {5100, 1.57740448010831, 1, 1.45488512168492, 0.854750194895979},    // derived
    {5600, 1.64496170551578, 1.0, 1.36672332519109, 0.807252833447887},  // calibrated
    {6500, 1.73999379400436, 1, 1.25209825447842, 0.745212575416468},    // derived
    {7500, 1.81716524179891, 1, 1.16576720591843, 0.698701789083052},    // derived
    {9000, 1.89748447949567, 1, 1.08128868718772, 0.653719155810109},    // derived
    {11000, 1.96614769644345, 1, 1.01279728528578, 0.617840428744249},   // derived
    {0, 0, 0, 0, 0},
};

constexpr double kTorvaKnots[] = {2000, 2100, 2200, 2400, 2600, 2900, 3200, 3500, 3900,
                                  4300, 4700, 5100, 5600, 6500, 7500, 9000, 11000};
constexpr size_t kTorvaRows = sizeof kTorvaKnots / sizeof kTorvaKnots[0];

struct TorvaMatrixTable {
    double rows[kTorvaRows + 1][10];
};

// One matrix at every Torva knot, and the end row.
constexpr TorvaMatrixTable repeatAtTorvaKnots(const double (&matrix)[9]) {
    TorvaMatrixTable table{};
    for (size_t row = 0; row < kTorvaRows; ++row) {
        table.rows[row][0] = kTorvaKnots[row];
        for (size_t i = 0; i < 9; ++i) {
            table.rows[row][i + 1] = matrix[i];
        }
    }
    return table;
}

// Torva matrices, calibrated at 5600 K only; the rows at the other knots are
// derived: the 5600 K matrix repeated.
constexpr double kTorvaV1MatrixAt5600[9] = {
    1.94514495821684,    -0.828136722388312, -0.117008235828525,
    -0.134090242496999,  1.46586096538039,   -0.331770722883391,
    0.00217162176973022, -0.453819154449872, 1.45164753268014};
constexpr double kTorvaV3MatrixAt5600[9] = {
    1.17663915622627,    -0.119021321513649, -0.0576178347126177,
    -0.0193674563856593, 1.06056985911443,   -0.0412024027287747,
    0.0367493398626877,  -0.201921693671208, 1.16517235380852};
constexpr TorvaMatrixTable kTorvaV1Matrices = repeatAtTorvaKnots(kTorvaV1MatrixAt5600);
constexpr TorvaMatrixTable kTorvaV3Matrices = repeatAtTorvaKnots(kTorvaV3MatrixAt5600);

constexpr double kQ50Q51Gains[][5] = {
    {3200, 1.0, 1.11, 2.01, 1.29601227266691},
    {4300, 1.05, 1.0, 1.47, 1.04143034095236},
    {5600, 1.15, 1.0, 1.21, 0.896929624358976},
    {7000, 1.25, 1.0, 1.21, 0.812318307036174},
    {0, 0, 0, 0, 0},
};

constexpr double kQ50Q51Matrices[][10] = {
    {3200, 2.0772, -0.80352, -0.27368, -0.15296, 1.33023, -0.17727, -0.14565, -0.67441, 1.82006},
    {4300, 2.09393, -1.02355, -0.07037, -0.15911, 1.38962, -0.23051, -0.07442, -0.56323, 1.63766},
    {5600, 2.02414, -1.15368, 0.12954, -0.12929, 1.42129, -0.292, -0.04094, -0.4821, 1.52304},
    {7000, 2.09931, -1.26079, 0.16148, -0.15856, 1.46409, -0.30553, -0.02907, -0.49858, 1.52764},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Alternative Q50/Q51 gains. Calibrated at 3200 and 5600 K; the other rows
// are derived as the Torva rows are (from the 5600 K Q50/Q51 matrix), with a
// per-channel correction that moves geometrically in mired from none at
// 5600 K to the calibrated 3200 K row, normalised so that the smallest gain
// is 1. The derived tint slopes move their isotherm angle linearly in mired
// between the two calibrated rows.
constexpr double kQ50Q51AltGains[][5] = {
    {2000, 1, 1.69724299280631, 4.03915807700225, 2.40071701010133},     // derived
    {2100, 1, 1.61276867554895, 3.75007093759968, 2.1956525846891},      // derived
    {2200, 1, 1.53951387542, 3.49262910276909, 2.02848268694622},        // derived
    {2400, 1, 1.41888749058475, 3.06263690760471, 1.80122489559427},     // derived
    {2600, 1, 1.32447997158435, 2.72261053945168, 1.62369367060551},     // derived
    {2900, 1, 1.21638931147875, 2.33366840775082, 1.43165593976607},     // derived
    {3200, 1.0, 1.13512056363776, 2.04500518215132, 1.29601227266691},   // calibrated
    {3500, 1, 1.07154172421777, 1.82383486547576, 1.19602011428294},     // derived
    {3900, 1, 1.00514648684622, 1.59959288662613, 1.09834376731088},     // derived
    {4300, 1.04957251732782, 1, 1.50202094488378, 1.04057916818764},     // derived
    {4700, 1.09710579056427, 1, 1.43042196072766, 0.985682151998777},    // derived
    {5100, 1.13855931669132, 1, 1.37160434211144, 0.941228757181547},    // derived
    {5600, 1.18321431650583, 1.0, 1.31171822358487, 0.896929624358976},  // calibrated
    {6500, 1.2478998186099, 1, 1.2309481585195, 0.839281542470387},      // derived
    {7000, 1.27708835138161, 1, 1.19672051522902, 0.815740943221131},    // derived
    {8000, 1.32481383760523, 1, 1.14364280825, 0.780469578568486},       // derived
    {9000, 1.36193581152387, 1, 1.10479809675453, 0.755737711781698},    // derived
    {11000, 1.4153173993089, 1, 1.05264338556671, 0.724269692546434},    // derived
    {0, 0, 0, 0, 0},
};

}  // namespace

// Constant-initialised: ready before any static initialiser of the library runs.
const ColorDataSet colorDataTorvaV1 = makeDataSet(kTorvaGains, kTorvaV1Matrices.rows, 1);
const ColorDataSet colorDataTorvaV3 = makeDataSet(kTorvaGains, kTorvaV3Matrices.rows, 1);
const ColorDataSet colorDataQ50Q51 = makeDataSet(kQ50Q51Gains, kQ50Q51Matrices, 2);
const ColorDataSet colorDataQ50Q51Alt = makeDataSet(kQ50Q51AltGains, kQ50Q51Matrices, 2);

}  // namespace ZariRarPrivate
