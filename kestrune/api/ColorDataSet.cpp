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
// matrix, after a Bradford adaptation from 5600 K to D65 (0.31271, 0.32902),
// relative to its response at 5600 K and normalised to green = 1. A
// per-channel correction then moves geometrically in mired from none at
// 5600 K, red by exp(-1.7054965e-4 per mired) and blue by exp(-4.906271e-5
// per mired), so that gains of 1, 1, 1 read 4870 K and tint 13.9, the
// camera's unit-gain white. The derived tint slopes keep the angle
// the 5600 K isotherm makes with the locus of the gains' chromaticities.
constexpr double kTorvaGains[][5] = {
    {2000, 0.670168417014984, 1, 3.86004729197057, 2.25056381771402},    // derived
    {2100, 0.717387050584312, 1, 3.61112719489753, 2.08699954607802},    // derived
    {2200, 0.763257831521552, 1, 3.39215268078659, 1.94526509375474},    // derived
    {2400, 0.850845440506946, 1, 3.03171711783161, 1.73624810869699},    // derived
    {2600, 0.932344811310834, 1, 2.74830124756483, 1.56678810511904},    // derived
    {2900, 1.04340124835122, 1, 2.42314378532061, 1.37644068782904},     // derived
    {3200, 1.14226576121104, 1, 2.17977923480174, 1.23790988365928},     // derived
    {3500, 1.23057616999749, 1, 1.99153744801537, 1.13367559393694},     // derived
    {3900, 1.33453682746511, 1, 1.79875656228176, 1.03004879426746},     // derived
    {4300, 1.4259206545778, 1, 1.65320398876008, 0.963949113353789},     // derived
    {4700, 1.50471914841807, 1, 1.54179703810133, 0.904014769931007},    // derived
    {5100, 1.57270824213739, 1, 1.4536355505322, 0.855556612503337},     // derived
    {5600, 1.64496170551578, 1.0, 1.36672332519109, 0.807252833447887},  // calibrated
    {6500, 1.74733576733179, 1, 1.25361877155522, 0.744207638423118},    // derived
    {7500, 1.83121829419317, 1, 1.16835877934437, 0.697047799068564},    // derived
    {9000, 1.91940817287379, 1, 1.08487534744755, 0.651658956742524},    // derived
    {11000, 1.99571845323983, 1, 1.01716508921703, 0.615817481748191},   // derived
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
// are derived as the Torva rows are before their correction (from the 5600 K
// Q50/Q51 matrix), with a per-channel correction that moves geometrically in
// mired from none at 5600 K to the calibrated 3200 K row, normalised so that
// the smallest gain is 1. The derived tint slopes move their isotherm angle
// linearly in mired between the two calibrated rows.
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
