/*
 * Tests the generators that build the 16-bit lookup tables the curve nodes apply. Each generator
 * takes parameters through setParameters or setColourSpace, builds with generate, and hands the
 * result out through getLut; the V3 tone map also has getToneLut. A whole-table sum plus three
 * entries fingerprint each table. Other tests cover worked entries, saturation checked entry by
 * entry against LogKCurve, quantisation tables, and refused set-ups that keep the last good table.
 * They also cover look tables inside the tone map and short camera-to-video tables. Generators are
 * reused, so each case sets parameters and generates again before reading.
 */
#include "nodes/curves/LutGenerators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "core/tests/ThrownMessage.h"

namespace {

using Table = LutGenerator::Table;

// Sums channel 0 only, in 64 bits; a full 65536-entry table can reach 4294901760, just under 2^32.
uint64_t sumOf(const Table& table) {
    uint64_t sum = 0;
    for (uint32_t i = 0; i < table.depth(); ++i) {
        sum += table.channel(0)[i];
    }
    return sum;
}

// Whole-table fingerprints of the tables the curve nodes apply.
TEST(LutGeneratorsTest, WholeTableSums) {
    // The lambdas capture these by reference, so cases that share a generator (LogKv3 at 400 and
    // 800, QLut in both directions) reconfigure it in list order.
    LogKGenerator logK;
    LogKv3Generator logKv3;
    ToneMapCurveGenerator toneMap;
    ToneMapCurveV3Generator toneMapV3;
    GammaCurveV3Generator gamma;
    Camera2VideoCurveGenerator video;
    Camera2VideoCurveV3Generator videoV3;
    QLutGenerator qlut;
    const struct {
        const char* name;
        std::function<const Table&()> generate;
        uint64_t sum;
        unsigned short e1000, e32768, e65535;
    } cases[] = {
        {"LogK Torva 400",
         [&]() -> const Table& {
             logK.setParameters(logKParametersTorva, 65535, 400.0f);
             logK.generate();
             return logK.getLut();
         },
         3349270095u, 26472, 53471, 58554},
        {"LogKv3 Torva 400",
         [&]() -> const Table& {
             logKv3.setParameters(logKv3ParametersTorva, 65535, 400.0f);
             logKv3.generate();
             return logKv3.getLut();
         },
         3362455582u, 26497, 53688, 58774},
        {"LogKv3 Torva 800",
         [&]() -> const Table& {
             logKv3.setParameters(logKv3ParametersTorva, 65535, 800.0f);
             logKv3.generate();
             return logKv3.getLut();
         },
         3622856723u, 31195, 57614, 62516},
        {"ToneMapCurve 1/1/1",
         [&]() -> const Table& {
             toneMap.setParameters(1, 1, 1, 65535);
             toneMap.generate();
             return toneMap.getLut();
         },
         2437196353u, 372, 41554, 65535},
        {"ToneMapCurveV3 1/2 800",
         [&]() -> const Table& {
             toneMapV3.setParameters(1, 2, 800, logKv3ParametersTorva, 65535, nullptr);
             toneMapV3.generate();
             return toneMapV3.getLut();
         },
         1851977821u, 0, 19807, 65535},
        {"GammaCurveV3 ITU709",
         [&]() -> const Table& {
             gamma.setColourSpace("ITU709", 65535);
             gamma.generate();
             return gamma.getLut();
         },
         3030316067u, 9134, 49389, 65535},
        {"GammaCurveV3 P3",
         [&]() -> const Table& {
             gamma.setColourSpace("P3", 65535);
             gamma.generate();
             return gamma.getLut();
         },
         3101111927u, 10735, 50501, 65535},
        {"Camera2VideoCurve Torva 400",
         [&]() -> const Table& {
             // The last argument is the table depth, here the full 65536; CameraToVideoDepth uses
             // 4096.
             video.setParameters(logKParametersTorva, 400, 1, 1, 1, 65535, 65536);
             video.generate();
             return video.getLut();
         },
         4068974856u, 26543, 64943, 65535},
        {"Camera2VideoCurveV3 Torva 800",
         [&]() -> const Table& {
             videoV3.setParameters(logKv3ParametersTorva, 800, 1, 2, 65535, 65536);
             videoV3.generate();
             return videoV3.getLut();
         },
         4144443524u, 36352, 65221, 65535},
        {"QLut16to12",
         [&]() -> const Table& {
             // true builds the 16-to-12 quantising table and false the 12-to-16 expansion. In the
             // expansion, entries from 4096 on are 0, hence 0 at 32768 and 65535.
             qlut.setParameters({1023, 2047, 4095, 8191, 16383, 32767, 65535}, {}, true);
             qlut.generate();
             return qlut.getLut();
         },
         218333184u, 1000, 3584, 4095},
        {"QLut12to16",
         [&]() -> const Table& {
             qlut.setParameters({1023, 2047, 4095, 8191, 16383, 32767, 65535}, {}, false);
             qlut.generate();
             return qlut.getLut();
         },
         50065920u, 1000, 0, 0},
    };
    // Depth is asserted first, so a table of the wrong size stops the case before entry 65535 is
    // read.
    for (const auto& c : cases) {
        const Table& table = c.generate();
        ASSERT_EQ(table.depth(), 65536u) << c.name;
        EXPECT_EQ(sumOf(table), c.sum) << c.name;
        EXPECT_EQ(table.channel(0)[1000], c.e1000) << c.name;
        EXPECT_EQ(table.channel(0)[32768], c.e32768) << c.name;
        EXPECT_EQ(table.channel(0)[65535], c.e65535) << c.name;
    }
}

// With these settings the tone map applies scale 1.014510 and offset -0.002147. It keeps a
// 4096-entry tone table beside the 65536-entry main table.
TEST(LutGeneratorsTest, WorkedEntries) {
    ToneMapCurveV3Generator toneMap;
    toneMap.setParameters(1, 2, 800, logKv3ParametersTorva, 65535, nullptr);
    toneMap.generate();
    EXPECT_NEAR(toneMap.scale(), 1.014510, 5e-7);
    EXPECT_NEAR(toneMap.offset(), -0.002147, 5e-7);
    const struct {
        const Table& table;
        uint32_t index;
        unsigned short entry;
    } cases[] = {
        {toneMap.getLut(), 0, 0},           {toneMap.getLut(), 6086, 80},
        {toneMap.getLut(), 32768, 19807},   {toneMap.getLut(), 65535, 65535},
        {toneMap.getToneLut(), 0, 0},       {toneMap.getToneLut(), 1000, 641},
        {toneMap.getToneLut(), 2048, 2491}, {toneMap.getToneLut(), 4095, 4095},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.table.channel(0)[c.index], c.entry) << c.index;
    }
    EXPECT_EQ(toneMap.getToneLut().depth(), 4096u);

    LogKGenerator logK;
    // At 1600 the Torva curve tops out at 0.999724, and 0.999724 × 65535 ≈ 65516.9 truncates to
    // 65516, so the top entry does not saturate.
    logK.setParameters(logKParametersTorva, 65535, 1600.0f);
    logK.generate();
    EXPECT_EQ(logK.getLut().channel(0)[65535], 65516);
}

// Above about EI 1606 (Torva) or 800 (Q50/Q51) the top of the version-1 log
// curve passes 1.0: those entries saturate at 65535 instead of wrapping.
TEST(LutGeneratorsTest, LogKTablesSaturateAtHighExposureIndices) {
    // wrapping counts the entries whose value reaches 65536, which a plain cast to unsigned short
    // would wrap. Every value from 65535 up must be stored as 65535.
    const struct {
        const char* name;
        const LogKParameters& record;
        float exposureIndex;
        uint32_t wrapping;  // entries the curve puts above 65535
    } cases[] = {
        {"Torva 400", logKParametersTorva, 400.0f, 0},
        {"Torva 1600", logKParametersTorva, 1600.0f, 0},
        {"Torva 1607", logKParametersTorva, 1607.0f, 5},
        {"Torva 3200", logKParametersTorva, 3200.0f, 23544},
        {"Torva 6400", logKParametersTorva, 6400.0f, 38110},
        {"Q50/Q51 400", logKParametersQ50Q51, 400.0f, 0},
        {"Q50/Q51 800", logKParametersQ50Q51, 800.0f, 4039},
        {"Q50/Q51 3200", logKParametersQ50Q51, 3200.0f, 42579},
    };
    LogKGenerator logK;
    for (const auto& c : cases) {
        logK.setParameters(c.record, 65535, c.exposureIndex);
        logK.generate();
        const unsigned short* table = logK.getLut().channel(0);
        const LogKCurve curve(c.record, c.exposureIndex);
        uint32_t wrapping = 0;
        for (uint32_t i = 0; i < 65536; ++i) {
            // The input is formed as a float quotient, and each entry must equal the truncated
            // product exactly, which ties the generator to sampling at this same x.
            const double value =
                curve.evaluate(static_cast<float>(i) / static_cast<float>(65535)) * 65535;
            if (value >= 65535.0) {
                wrapping += value >= 65536.0;
                ASSERT_EQ(table[i], 65535) << c.name << " at " << i;
            } else {
                ASSERT_EQ(table[i], static_cast<unsigned short>(value)) << c.name << " at " << i;
            }
            // Entries must never fall, including across the point where saturation begins.
            if (i > 0) {
                ASSERT_GE(table[i], table[i - 1]) << c.name << " at " << i;
            }
        }
        EXPECT_EQ(wrapping, c.wrapping) << c.name;
        if (c.wrapping > 0) {
            EXPECT_EQ(table[65535], 65535) << c.name;
        }
    }
}

// Quantising keeps inputs up to 1023 unchanged and gives each later segment 512 codes. For
// example, 1024..2047 becomes 1024..1535 in steps of 2 (2047 → 1024 + 1023/2 = 1535). Likewise
// 2048..4095 becomes 1536..2047 in steps of 4, and so on up to 65535 → 4095.
TEST(LutGeneratorsTest, QuantisationTables) {
    QLutGenerator qlut;
    const std::vector<uint32_t> points{1023, 2047, 4095, 8191, 16383, 32767, 65535};
    qlut.setParameters(points, {}, true);
    qlut.generate();
    const struct {
        uint32_t in, out;
    } quantised[] = {{1023, 1023}, {1024, 1024}, {1025, 1024}, {2047, 1535},
                     {2048, 1536}, {4095, 2047}, {8191, 2559}, {65535, 4095}};
    for (const auto& c : quantised) {
        EXPECT_EQ(qlut.getLut().channel(0)[c.in], c.out) << c.in;
    }
    // Expansion maps codes back into the 16-bit range (1025 → 1026, 2048 → 4099, 4095 → 65503),
    // and codes from 4096 up have no source.
    qlut.setParameters(points, {}, false);
    qlut.generate();
    const struct {
        uint32_t in, out;
    } expanded[] = {{1024, 1024},  {1025, 1026}, {1536, 2049}, {2048, 4099},
                    {4095, 65503}, {4096, 0},    {65535, 0}};
    for (const auto& c : expanded) {
        EXPECT_EQ(qlut.getLut().channel(0)[c.in], c.out) << c.in;
    }
}

// The good table has points 10 and 20, so entry 20 is 10 + (20 - 10) / 2 = 15. Each bad set-up
// throws its message and entry 20 must still be 15, so a refused setParameters leaves the previous
// table.
TEST(LutGeneratorsTest, BadSetUpsAreRefusedAndKeepTheTable) {
    QLutGenerator qlut;
    qlut.setParameters({10, 20}, {}, true);
    qlut.generate();
    const struct {
        std::vector<uint32_t> points, levels;
        const char* message;
    } cases[] = {
        {{20, 10}, {}, "quantisation points must rise (10 after 20)"},
        {{10, 10}, {}, "quantisation points must rise (10 after 10)"},
        {{10, 20}, {1, 0}, "quantisation step 0 is not allowed"},
        {{70000}, {}, "quantisation point 70000 is out of bounds"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            kestrune_test::thrownMessage([&] { qlut.setParameters(c.points, c.levels, true); }),
            c.message);
        EXPECT_EQ(qlut.getLut().channel(0)[20], 15);
    }

    // Values that are no numbers or do not fit 32 bits fail the table instead
    // of converting with undefined behaviour; the last good table stays.
    LogKv3Generator logKv3;
    logKv3.setParameters(logKv3ParametersTorva, 65535, 400.0f);
    logKv3.generate();
    const uint64_t good = sumOf(logKv3.getLut());
    // setParameters accepts these values and the failure comes from generate; afterwards the table
    // from the 400 run must still be in place, as the sum check shows.
    logKv3.setParameters(logKv3ParametersTorva, 0, 400.0f);
    EXPECT_NE(kestrune_test::thrownMessage([&] {
                  logKv3.generate();
              }).find("is not a number within 32 bits"),
              std::string::npos);
    logKv3.setParameters(logKv3ParametersTorva, 65535, 0.5f);
    EXPECT_EQ(kestrune_test::thrownMessage([&] { logKv3.generate(); }),
              "the log curve has no exposure index of at least 1");
    EXPECT_EQ(sumOf(logKv3.getLut()), good);

    LogKGenerator logK;
    logK.setParameters(logKParametersTorva, std::numeric_limits<int>::max(), 3200.0f);
    // thrownMessage returns "no exception" when nothing is thrown, so this case only requires that
    // generate throws.
    EXPECT_NE(kestrune_test::thrownMessage([&] { logK.generate(); }), "no exception");

    GammaCurveV3Generator gamma;
    EXPECT_EQ(kestrune_test::thrownMessage([&] { gamma.generate(); }),
              "internal error: No parameters supplied");
    // Colour space names are matched by case: "p3" is not "P3", and the generator still has no
    // parameters.
    gamma.setColourSpace("p3", 65535);
    EXPECT_EQ(kestrune_test::thrownMessage([&] { gamma.generate(); }),
              "internal error: No parameters supplied");
}

TEST(LutGeneratorsTest, LookTablesInTheToneMap) {
    ToneMapCurveV3Generator toneMap;
    // Doubling table: entries rise to 8190 and never reach the 65535 cap.
    Table saturating(1, 4096);
    for (uint32_t i = 0; i < 4096; ++i) {
        saturating.channel(0)[i] = static_cast<unsigned short>(std::min<uint32_t>(i * 2, 65535));
    }
    toneMap.setParameters(1, 2, 800, logKv3ParametersTorva, 65535, &saturating);
    toneMap.generate();
    // With this table the tone entries at 3000 and 4095 both come out as 4095, the top of the
    // 4096-entry tone table.
    EXPECT_EQ(toneMap.getToneLut().channel(0)[4095], 4095);
    EXPECT_EQ(toneMap.getToneLut().channel(0)[3000], 4095);

    Table single(1, 1);
    single.channel(0)[0] = 3000;
    toneMap.setParameters(1, 2, 800, logKv3ParametersTorva, 65535, &single);
    // With a one-entry table, toneValue gives 0 at 0.5 and the single entry over 4095, taken in
    // float, at 1.0.
    EXPECT_EQ(toneMap.toneValue(0.5), 0.0);
    EXPECT_EQ(toneMap.toneValue(1.0), static_cast<double>(3000.0f / 4095.0f));

    // A flat table has no range between black and white.
    Table flat(1, 4096);
    for (uint32_t i = 0; i < 4096; ++i) {
        flat.channel(0)[i] = 2000;
    }
    toneMap.setParameters(1, 2, 800, logKv3ParametersTorva, 65535, &flat);
    EXPECT_EQ(kestrune_test::thrownMessage([&] { toneMap.generate(); }),
              "the tone map has no range: white is not above black");

    // A falling table is normalised all the same: black on 5/4095, white on
    // 1, and a rising table between them.
    Table falling(1, 4096);
    for (uint32_t i = 0; i < 4096; ++i) {
        falling.channel(0)[i] = static_cast<unsigned short>(4095 - i);
    }
    toneMap.setParameters(1, 2, 800, logKv3ParametersTorva, 65535, &falling);
    EXPECT_EQ(kestrune_test::thrownMessage([&] { toneMap.generate(); }), "no exception");
    const unsigned short* entries = toneMap.getLut().channel(0);
    // The entry stays within 1 of the 80 that the plain tone map gives, the top entry reaches
    // 65535, and the whole table must be sorted.
    EXPECT_NEAR(entries[6086], 80, 1);
    EXPECT_EQ(entries[65535], 65535);
    EXPECT_TRUE(std::is_sorted(entries, entries + 65536));
}

// A 4096-entry table still ends on 65535, and its entry 0 equals entry 0 of the full table, since
// both sample input 0. Depths outside 2 to 65536 are refused at set-up.
TEST(LutGeneratorsTest, CameraToVideoDepth) {
    Camera2VideoCurveGenerator video;
    video.setParameters(logKParametersTorva, 400, 1, 1, 1, 65535, 4096);
    video.generate();
    ASSERT_EQ(video.getLut().depth(), 4096u);
    EXPECT_EQ(video.getLut().channel(0)[4095], 65535);
    Camera2VideoCurveGenerator full;
    full.setParameters(logKParametersTorva, 400, 1, 1, 1, 65535, 65536);
    full.generate();
    // Entry i of the short table samples the curve at i/4095.
    EXPECT_EQ(video.getLut().channel(0)[0], full.getLut().channel(0)[0]);
    EXPECT_EQ(kestrune_test::thrownMessage(
                  [&] { video.setParameters(logKParametersTorva, 400, 1, 1, 1, 65535, 1); }),
              "table depth 1 is not supported (2 to 65536)");
}

}  // namespace
