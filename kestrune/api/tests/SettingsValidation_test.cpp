/*
 * Checks that ZariRarDecoderSettings::validate reports the first broken rule as one exact message,
 * or no text when the settings pass, by applying one change per table case to default settings.
 * Further tests cover the CDL look rules on top of withLook, the colour-temperature and
 * exposure-index range queries, processing versions accepted while the colour switch variable is
 * present, the stored switch names, locale-independent number printing, and the zero-downscale
 * switch. That switch is read once per process, so its cases run in death-test children with the
 * variable set per case.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "api/HiddenSwitches.h"
#include "api/ZariRarDecoderSettings.h"

namespace {

using namespace ZariRar;
using Change = std::function<void(ZariRarDecoderSettings&)>;

// NaN and infinity probe that each range check also refuses values that no comparison orders.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Tests never take the colour switch from the caller's environment.
class SettingsValidation : public testing::Test {
protected:
    // Unsetting the colour switch before and after each test keeps a value set by one test, or by
    // the caller's environment, from changing which processing versions another test sees.
    void SetUp() override { ::unsetenv(ZariRarPrivate::colorAltSwitchName().c_str()); }
    void TearDown() override { ::unsetenv(ZariRarPrivate::colorAltSwitchName().c_str()); }
};

// Version 4.0 comes first because the look is refused below 4.0; the EXPECTs flag a setup failure
// inside whichever test calls this.
ZariRarDecoderSettings withLook() {
    ZariRarDecoderSettings s;
    EXPECT_FALSE(s.setProcessingSettingsVersion(4.0).isError());
    EXPECT_FALSE(s.applyLook(true).isError());
    return s;
}

// base is taken by value, so each case changes its own default-constructed copy and cases cannot
// affect one another.
std::string messageAfter(const Change& change, ZariRarDecoderSettings base = {}) {
    change(base);
    return base.validate().getMsg();
}

const std::string P = "ZARIRAR Decoder Settings: ";

TEST_F(SettingsValidation, EveryRuleWithItsText) {
    // Default settings pass validate, so each message comes from the one change its case makes;
    // where a case breaks two rules, the message shows which rule is checked first.
    const struct {
        const char* what;
        Change change;
        std::string message;  // empty: valid
    } cases[] = {
        {"range 3", [](auto& s) { s.setColorEncodingRange(static_cast<ColorEncodingRange>(3)); },
         P + "no legal color encoding range set"},
        {"range -1", [](auto& s) { s.setColorEncodingRange(static_cast<ColorEncodingRange>(-1)); },
         P + "no legal color encoding range set"},
        {"ACES with LogK",
         [](auto& s) {
             // ACES is refused even with LogK encoding, and the text lists only the accepted
             // colour spaces.
             s.setColorEncoding(LogK);
             s.setColorSpace(ACES);
         },
         P + "color space not yet supported. Please use ITU709 or P3 or CameraNative or "
             "WideGamut or Film"},
        {"look at 3.0", [](auto& s) { (void)s.applyLook(true); },
         P + "look only supported in processing version 4.0 and higher."},
        {"look with LogK",
         [](auto& s) {
             (void)s.applyLook(true);
             // The look is on at the default version 3.0, yet the message names LogK, so the
             // encoding rule for the look is checked before its version rule.
             s.setColorEncoding(LogK);
             s.setColorSpace(CameraNative);
         },
         P + "look not supported for encoding LogK."},
        {"LogK ITU709", [](auto& s) { s.setColorEncoding(LogK); },
         P + "color encoding not supported for this color space. Please use color space "
             "CameraNative, WideGamut or Film for encoding LogK."},
        {"Video Film", [](auto& s) { s.setColorSpace(Film); },
         P + "color encoding not supported for this color space. Please use encoding LogK for "
             "color spaces CameraNative, WideGamut or Film."},
        {"encoding 2", [](auto& s) { s.setColorEncoding(static_cast<ColorEncoding>(2)); },
         P + "color encoding not supported. Please use LogK or Video. Color Encoding: 2"},
        {"illumination 1",
         [](auto& s) { (void)s.setAdoptedWhite(static_cast<Illumination>(1), 5600, 0, false); },
         P + "illegal data for illumination"},
        {"downscale 1.75", [](auto& s) { s.setDownscaleSetting(1.75, 1.0, 1.0); },
         P + "illegal downscaling factor. Please use 1.0 1.25 1.4 1.5 2.0 3.0 or 3.75"},
        {"downscale NaN", [](auto& s) { s.setDownscaleSetting(kNaN, 1.0, 1.0); },
         P + "illegal downscaling factor. Please use 1.0 1.25 1.4 1.5 2.0 3.0 or 3.75"},
        {"Torva 3200 at 3.0", [](auto& s) { s.setISO(3200); }, ""},
        {"Torva 3201 at 3.0", [](auto& s) { s.setISO(3201); },
         P + "exposure index 3201 out of range [50 .. 3200]"},
        {"Torva 3201 at 4.0",
         [](auto& s) {
             (void)s.setProcessingSettingsVersion(4.0);
             // At 4.0 the Torva exposure-index ceiling stays 3200, as at 3.0.
             s.setISO(3201);
         },
         P + "exposure index 3201 out of range [50 .. 3200]"},
        {"Torva 1600 at 1.0",
         [](auto& s) {
             (void)s.setProcessingSettingsVersion(1.0);
             // At version 1.0 the default debayer mode is refused, as the ZOK-1 case shows, so
             // Camera mode is set to leave the exposure index as the only rule in play; the
             // ceiling at 1.0 is 1600.
             s.setDeBayeringMode(Camera);
             s.setISO(1600);
         },
         ""},
        {"Torva 1601 at 1.0",
         [](auto& s) {
             (void)s.setProcessingSettingsVersion(1.0);
             // The default debayer mode is still set here, yet the exposure message wins, so the
             // exposure index is checked before the debayer mode.
             s.setISO(1601);
         },
         P + "exposure index 1601 out of range [50 .. 1600]"},
        {"Torva 49", [](auto& s) { s.setISO(49); },
         P + "exposure index 49 out of range [50 .. 3200]"},
        {"Torva 1999 K", [](auto& s) { (void)s.setAdoptedWhite(Planckian, 1999, 0, false); },
         P + "color temperature out of range [2000 .. 11000] for camera TORVA"},
        {"Torva NaN K", [](auto& s) { (void)s.setAdoptedWhite(Planckian, kNaN, 0, false); },
         P + "color temperature out of range [2000 .. 11000] for camera TORVA"},
        {"Q51 at 3.0: exposure first",
         [](auto& s) {
             // Q51 at version 3.0 breaks three rules; these three cases show their order: exposure
             // index, then colour temperature, then processing version.
             s.setCameraType(Q51);
             s.setISO(501);
         },
         P + "exposure index 501 out of range [50 .. 500]"},
        {"Q51 at 3.0: temperature next",
         [](auto& s) {
             s.setCameraType(Q51);
             (void)s.setAdoptedWhite(Planckian, 7001, 0, false);
         },
         P + "color temperature out of range [3200 .. 7000] for camera Q50/Q51"},
        {"Q51 at 3.0", [](auto& s) { s.setCameraType(Q51); },
         P + "processing version not available for camera Q50/Q51. Use 1.0."},
        {"unknown camera 1999 K",
         [](auto& s) {
             // Camera type 5 gets the unknown-model temperature message, which still states the
             // 2000 to 11000 range.
             s.setCameraType(static_cast<CameraType>(5));
             (void)s.setAdoptedWhite(Planckian, 1999, 0, false);
         },
         P + "color temperature out of range [2000 .. 11000] for unknown camera model"},
        {"anamorph 1.5", [](auto& s) { s.setDownscaleSetting(1.4, 1.5, 1.0); },
         P + "illegal value 1.5 for pixel aspect. Please use 1.0 1.3 or 2.0"},
        // Each refused value prints so that it reads back as itself.
        {"anamorph 1.0000002", [](auto& s) { s.setDownscaleSetting(1.4, 1.0000002, 1.0); },
         P + "illegal value 1.0000002 for pixel aspect. Please use 1.0 1.3 or 2.0"},
        {"anamorph next to 1.0",
         [](auto& s) { s.setDownscaleSetting(1.4, std::nextafter(1.0, 2.0), 1.0); },
         P + "illegal value 1.0000000000000002 for pixel aspect. Please use 1.0 1.3 or 2.0"},
        {"anamorph 0.9999999999999999",
         [](auto& s) { s.setDownscaleSetting(1.4, std::nextafter(1.0, 0.0), 1.0); },
         P + "illegal value 0.9999999999999999 for pixel aspect. Please use 1.0 1.3 or 2.0"},
        // A caller's double that is the float nearest 1.3 is no 1.3: its own digits.
        {"anamorph float 1.3", [](auto& s) { s.setDownscaleSetting(1.4, double(1.3f), 1.0); },
         P + "illegal value 1.2999999523162842 for pixel aspect. Please use 1.0 1.3 or 2.0"},
        {"anamorph 1.29", [](auto& s) { s.setDownscaleSetting(1.4, 1.29, 1.0); },
         P + "illegal value 1.29 for pixel aspect. Please use 1.0 1.3 or 2.0"},
        {"anamorph denormal",
         [](auto& s) {
             // The smallest denormal prints as 5e-324, and below -2.0 prints as -2 with no
             // fraction digits.
             s.setDownscaleSetting(1.4, std::numeric_limits<double>::denorm_min(), 1.0);
         },
         P + "illegal value 5e-324 for pixel aspect. Please use 1.0 1.3 or 2.0"},
        {"anamorph -2", [](auto& s) { s.setDownscaleSetting(1.4, -2.0, 1.0); },
         P + "illegal value -2 for pixel aspect. Please use 1.0 1.3 or 2.0"},
        {"anamorph infinity", [](auto& s) { s.setDownscaleSetting(1.4, kInf, 1.0); },
         P + "illegal value inf for pixel aspect. Please use 1.0 1.3 or 2.0"},
        {"anamorph NaN", [](auto& s) { s.setDownscaleSetting(1.4, kNaN, 1.0); },
         P + "illegal value nan for pixel aspect. Please use 1.0 1.3 or 2.0"},
        {"crispness 301", [](auto& s) { s.setDownsamplingSetting(1.4, 1.0, 301); },
         P + "crispness value out of range [0 ... 300] i.e. [0.0 ... 3.0]"},
        {"crispness of NaN sharpness", [](auto& s) { s.setDownscaleSetting(1.4, 1.0, kNaN); },
         P + "crispness value out of range [0 ... 300] i.e. [0.0 ... 3.0]"},
        {"blending NaN", [](auto& s) { s.setColorBlending(kNaN); },
         P + "colour saturation value out of range [0.0 1.0]"},
        {"desired red 4.01", [](auto& s) { (void)s.setWhiteBalance(4.01, 1, 1, false); },
         P + "whitebalance red factor out of range [0.0 4.0]"},
        {"desired green NaN", [](auto& s) { (void)s.setWhiteBalance(1, kNaN, 1, false); },
         P + "whitebalance green factor out of range [0.0 4.0]"},
        {"desired blue -0.1", [](auto& s) { (void)s.setWhiteBalance(1, 1, -0.1, false); },
         P + "whitebalance blue factor out of range [0.0 4.0]"},
        {"WideGamut at 1.0",
         [](auto& s) {
             (void)s.setProcessingSettingsVersion(1.0);
             // At version 1.0 WideGamut is refused even with LogK, the encoding that space
             // otherwise needs.
             s.setColorEncoding(LogK);
             s.setColorSpace(WideGamut);
         },
         P + "color space not available in this processing version. Please choose "
             "CameraNative, ITU709 or P3"},
        {"proxy factor", [](auto& s) { s.setProxyMode(true); }, ""},
        {"ZOK-1 at 1.0", [](auto& s) { (void)s.setProcessingSettingsVersion(1.0); },
         P + "selected debayer mode is not supported for processing version 1.00"},
        {"TEST_1 at 3.0", [](auto& s) { s.setDeBayeringMode(TEST_1); },
         P + "selected debayer mode is not supported for processing version 3.00"},
        {"mode 9 at 4.0",
         [](auto& s) {
             (void)s.setProcessingSettingsVersion(4.0);
             // Mode 9 lies outside the known modes; the version in the message prints with two
             // decimals.
             s.setDeBayeringMode(static_cast<DeBayeringMode>(9));
         },
         P + "selected debayer mode is not supported for processing version 4.00"},
        {"burnt in 0", [](auto& s) { s.setBurntInWhiteBalance(1, 0, 1); },
         P + "burnt in whitebalance factor out of range (0.0 4.0]"},
        {"burnt in 4", [](auto& s) { s.setBurntInWhiteBalance(4, 4, 4); }, ""},
        {"burnt in inf", [](auto& s) { s.setBurntInWhiteBalance(1, 1, kInf); },
         P + "burnt in whitebalance factor out of range (0.0 4.0]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageAfter(c.change), c.message) << c.what;
    }
}

TEST_F(SettingsValidation, LookRulesInTheirOrder) {
    // Every case starts from withLook; paired values show the check order: saturation, then power,
    // slope and offset below range, then the same three above range, then printer lights. A NaN
    // slope is reported as too low.
    const struct {
        const char* what;
        Change change;
        std::string message;
    } cases[] = {
        {"in range", [](auto&) {}, ""},
        {"saturation NaN", [](auto& s) { (void)s.setCDLSaturationParameter(kNaN); },
         P + "illegal saturation factor. Range is from 0.0 to 2.0!"},
        {"power low before slope low",
         [](auto& s) {
             (void)s.setCDLPower(1, 0.4, 1);
             (void)s.setCDLSlope(0.4, 1, 1);
         },
         P + "look, power value to low. Range is from 0.5 to 2.0!"},
        {"slope NaN", [](auto& s) { (void)s.setCDLSlope(1, 1, kNaN); },
         P + "look, slope value to low. Range is from 0.5 to 2.0!"},
        {"offset low before power high",
         [](auto& s) {
             (void)s.setCDLOffset(-0.6, 0, 0);
             (void)s.setCDLPower(2.1, 1, 1);
         },
         P + "look, offset value to low. Range is from -0.5 to 0.5!"},
        {"power high", [](auto& s) { (void)s.setCDLPower(2.1, 1, 1); },
         P + "look, power value to high. Range is from 0.5 to 2.0!"},
        {"slope high", [](auto& s) { (void)s.setCDLSlope(1, 2.5, 1); },
         P + "look, slope value to high. Range is from 0.5 to 2.0!"},
        {"offset high", [](auto& s) { (void)s.setCDLOffset(0, 0, 0.51); },
         P + "look, offset value to high. Range is from -0.5 to 0.5!"},
        {"printer lights", [](auto& s) { (void)s.setPrinterLights(0.5, -1.5, 0); },
         P + "look, printer lights values (0.500000,-1.500000,0.000000) out of range. Legal "
             "range is from -1.0 to 1.0!"},
    };
    for (const auto& c : cases) {
        // Printer light values print with six decimals each, as in the last case.
        EXPECT_EQ(messageAfter(c.change, withLook()), c.message) << c.what;
    }
}

TEST_F(SettingsValidation, RangeQueries) {
    const ZariRarDecoderSettings s;
    double lo = -1;
    double hi = -1;
    // Q50 shares the 3200 to 7000 K range that the validator reports for Q50/Q51.
    EXPECT_FALSE(s.getColorTemperatureRange(Q50, lo, hi).isError());
    EXPECT_EQ(lo, 3200);
    EXPECT_EQ(hi, 7000);
    EXPECT_FALSE(s.getColorTemperatureRange(Torva, lo, hi).isError());
    EXPECT_EQ(hi, 11000);
    // For an unknown camera type both outputs are overwritten: lo and hi, left holding Torva's
    // range by the call before, must sum to 0.
    EXPECT_STREQ(s.getColorTemperatureRange(static_cast<CameraType>(3), lo, hi).getMsg(),
                 "ZariRarDecoderSettings::getColorTemperatureRange: unknown camera type!");
    EXPECT_EQ(lo + hi, 0);

    // Each query starts its outputs at -1, and errors must set both to 0; version 2.0 is unknown
    // here, although setProcessingSettingsVersion stores 2.0 as 3.0.
    const struct {
        CameraType camera;
        double version;
        int min;
        int max;
        const char* message;
    } isos[] = {
        {Q51, 3.0, 50, 500, ""},
        {Torva, 1.0, 50, 1600, ""},
        {Torva, 4.0, 50, 3200, ""},
        {Torva, 2.0, 0, 0, "ZariRarDecoderSettings::getIsoRange: unknown processing version!"},
        {static_cast<CameraType>(3), 1.0, 0, 0,
         "ZariRarDecoderSettings::getIsoRange: unknown camera type!"},
    };
    for (const auto& c : isos) {
        int min = -1;
        int max = -1;
        EXPECT_STREQ(s.getIsoRange(c.camera, min, max, c.version).getMsg(), c.message);
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(max, c.max);
    }
}

TEST_F(SettingsValidation, VersionsBeyondTheListNeedTheColourSwitch) {
    ZariRarDecoderSettings s;
    // 2.0 is accepted and stored as 3.0.
    EXPECT_FALSE(s.setProcessingSettingsVersion(2.0).isError());
    EXPECT_EQ(s.getProcessingSettingsVersion(), 3.0);
    EXPECT_FALSE(s.setProcessingSettingsVersion(4.0).isError());
    EXPECT_EQ(s.getProcessingSettingsVersion(), 4.0);

    // With the colour switch variable present, a version past 4.0 is stored as given but validate
    // calls it too new against 4.0; NaN is stored too and prints as nan.
    ASSERT_EQ(::setenv(ZariRarPrivate::colorAltSwitchName().c_str(), "", 1), 0);
    EXPECT_FALSE(s.setProcessingSettingsVersion(4.5).isError());
    EXPECT_EQ(s.getProcessingSettingsVersion(), 4.5);
    EXPECT_EQ(std::string(s.validate().getMsg()),
              P + "processing settings (4.500000) are too new for this version of the ZARIRAR "
                  "SDK (4.000000). Please update your Software!");
    EXPECT_FALSE(s.setProcessingSettingsVersion(kNaN).isError());
    EXPECT_EQ(std::string(s.validate().getMsg()),
              P + "processing settings (nan) are too new for this version of the ZARIRAR SDK "
                  "(4.000000). Please update your Software!");
}

TEST_F(SettingsValidation, StoredSwitchNames) {
    EXPECT_EQ(ZariRarPrivate::colorAltSwitchName(), "ZARIRAR_SDK_COLOR_ALT");
    EXPECT_EQ(ZariRarPrivate::zeroDownscaleSwitchName(), "ZARIRAR_SDK_ZERO_DOWNSCALE");
    // Arbitrary bytes must make decipherStoredName throw ErrorValue with text starting "Failed to
    // decrypt : ".
    const unsigned char garbage[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    try {
        (void)ZariRarPrivate::decipherStoredName(StoredResource{garbage, sizeof garbage});
        ADD_FAILURE() << "no failure thrown";
    } catch (const ::ErrorValue& error) {
        // rfind from position 0 matches only at the start, so this is a prefix test.
        EXPECT_EQ(error.getMsg().rfind("Failed to decrypt : ", 0), 0u) << error.getMsg();
    }
}

// A refused aspect is printed in the C locale, whatever the process's locale.
TEST_F(SettingsValidation, ARefusedAspectReadsTheSameUnderACommaLocale) {
    ZariRarDecoderSettings s;
    s.setDownscaleSetting(1.4, 1.5, 1.0);
    // The locale name is copied into a string, since the next setlocale call may overwrite the
    // text the returned pointer refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    }
    char probe[16];
    // snprintf formats 0.5 under the new locale; reading "0,5" proves the comma locale is active
    // while the message is built.
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    const std::string message = s.validate().getMsg();
    // The locale is restored before any assertion can end the test, so a failure leaves later
    // tests in the previous locale.
    std::setlocale(LC_ALL, previous.c_str());
    ASSERT_STREQ(probe, "0,5");
    EXPECT_EQ(message, P + "illegal value 1.5 for pixel aspect. Please use 1.0 1.3 or 2.0");
}

// The zero-downscale switch is read once per process: each case runs in a
// fresh process of its own, with the variable as the case sets it.
void expectZeroDownscale(const char* value, bool accepted) {
    // The threadsafe style starts each death-test child as a fresh run of the test binary, so the
    // switch is read anew in every child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child sets the variable to the value that would flip its first answer, "on" after
    // acceptance and "off" after refusal, so an unchanged second answer shows the first read is
    // kept; std::_Exit returns 0 only when both answers match accepted.
    EXPECT_EXIT(
        {
            const std::string& name = ZariRarPrivate::zeroDownscaleSwitchName();
            if (value) {
                ::setenv(name.c_str(), value, 1);
            } else {
                ::unsetenv(name.c_str());
            }
            ZariRarDecoderSettings s;
            s.setDownscaleSetting(0.0, 1.0, 1.0);
            const bool first = !s.validate().isError();
            // The answer holds whatever the variable holds afterwards.
            ::setenv(name.c_str(), first ? "on" : "off", 1);
            const bool second = !s.validate().isError();
            std::_Exit(first == accepted && second == accepted ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << (value ? value : "(unset)");
}

TEST_F(SettingsValidation, ZeroDownscaleOnlyWithTheSwitchOff) {
    // Only the exact text off accepts a zero downscale factor; an unset variable, upper case and a
    // trailing space all refuse it.
    expectZeroDownscale("off", true);
    expectZeroDownscale(nullptr, false);
    expectZeroDownscale("OFF", false);
    expectZeroDownscale("off ", false);
}

}  // namespace
