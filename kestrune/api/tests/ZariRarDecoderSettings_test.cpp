/*
 * Tests ZariRarDecoderSettings: its printed defaults, copying and comparison including a
 * deep-copied look LUT, the mapping setFromFileHeader makes from a RawImageMetadata header, and
 * what validate refuses. lookHeader builds one processing-version-4 header with every look field
 * set and a LUT block from lookLutBlock. Tests copy that header and change one field at a time.
 * printed captures what printSettings writes to standard output so whole texts can be compared.
 */
#include "api/ZariRarDecoderSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace ZariRar;
using ZariRarMeta::OxelFileHeaderV3;

std::string printed(const ZariRarDecoderSettings& settings) {
    // CaptureStdout and GetCapturedStdout come from gtest's internal namespace and must be paired;
    // everything printSettings writes in between is returned.
    testing::internal::CaptureStdout();
    settings.printSettings();
    return testing::internal::GetCapturedStdout();
}

// A look LUT block of 6144 bytes whose entries are i * 3 modulo 4096.
std::vector<char> lookLutBlock() {
    std::vector<char> block(ZariRarMeta::kLookLutBlockSize);
    for (size_t i = 0; i < ZariRarMeta::kLookLutEntries; i += 2) {
        // Packs two 12-bit entries into three bytes, high bits first: for i = 2, a = 6 and b = 9
        // give bytes 0x00, 0x60, 0x09 at offsets 3 to 5.
        const unsigned a = (i * 3) & 0xFFF;
        const unsigned b = ((i + 1) * 3) & 0xFFF;
        block[i / 2 * 3] = static_cast<char>(a >> 4);
        block[i / 2 * 3 + 1] = static_cast<char>(((a & 0xF) << 4) | (b >> 8));
        block[i / 2 * 3 + 2] = static_cast<char>(b & 0xFF);
    }
    return block;
}

// A current Torva header of processing version 4 with a look.
RawImageMetadata lookHeader() {
    RawImageMetadata meta;
    OxelFileHeaderV3& h = meta.oxelFileHeader();
    h.version = 3;
    h.processingVersion = 4;
    h.colorMode = 0;
    h.exposureIndex = 800;
    h.pixelAspect = 1.3f;
    h.sharpness = 150;
    h.colorTemperature = 4300;
    h.tint = 2.5f;
    h.whiteBalance[0] = 1.5f;
    h.whiteBalance[1] = 1.0f;
    h.whiteBalance[2] = 2.0f;
    // The burnt-in flag is off here; the gains test shows that a Torva header with the flag and
    // zero gains is refused.
    h.whiteBalanceBurntIn = 0;
    std::strcpy(h.lookName, "Warm");
    h.lookSaturation = 1.25f;
    h.lookSlope[0] = h.lookSlope[1] = h.lookSlope[2] = 1.5f;
    h.lookOffset[0] = h.lookOffset[1] = h.lookOffset[2] = 0.25f;
    h.lookPower[0] = h.lookPower[1] = h.lookPower[2] = 0.75f;
    h.lookPrinterLights[0] = 0.5f;
    h.lookPrinterLights[1] = -0.5f;
    // All ones in a float's bits is a NaN; memcpy stores the pattern without a conversion, and the
    // look test expects this blue printer light to read as 0.
    uint32_t unset = 0xFFFFFFFFu;
    std::memcpy(&h.lookPrinterLights[2], &unset, sizeof unset);
    h.lookLutFlag = 1;
    const std::vector<char> block = lookLutBlock();
    // The block goes in at its full size; the short-block case in the look test passes 3 bytes
    // instead to get a refusal.
    meta.setLookLut(block.data(), static_cast<int>(block.size()));
    return meta;
}

TEST(ZariRarDecoderSettings, DefaultsPrintInOrder) {
    const ZariRarDecoderSettings settings;
    EXPECT_EQ(printed(settings),
              "Cameratype:\t\t\t\t\t TORVA\n"
              "Colorencoding:\t\t\t\t\t Video\n"
              "Colorrange:\t\t\t\t\t fullRange\n"
              "Colorspace:\t\t\t\t\t ITU709\n"
              "Illumination:\t\t\t\t\t planck\n"
              "DebayeringMode:\t\t\t\t\t ZOK-1\n"
              "ISO:\t\t\t\t\t\t 200\n"
              "Proxy factor:\t\t\t\t\t 2\n"
              "Downscale factor:\t\t\t\t 1.400000\n"
              "Anamorph:\t\t\t\t\t 1.000000\n"
              "Crispness:\t\t\t\t\t 100\n"
              "Color blending:\t\t\t\t\t 1.000000\n"
              "Burnt in whitebalance:\t\t\t\t red: 1.000000, green: 1.000000, blue: 1.000000\n"
              "Desired whitebalance:\t\t\t\t red: 0.000000, green: 0.000000, blue: 0.000000\n"
              "Color temperature:\t\t\t\t 5600.000000\n"
              "Processing version:\t\t\t\t 3.000000\n"
              "Green/magenta tint:\t\t\t\t 0.000000\n"
              "Running in high quality mode\n"
              "No look applied.\n");
    EXPECT_TRUE(settings.getLookLut() == nullptr && settings.getLookParameterFile() == nullptr);
    // The defaults must also pass validate, the same check later tests use to refuse header
    // values.
    EXPECT_FALSE(settings.validate().isError()) << settings.validate().getMsg();
}

TEST(ZariRarDecoderSettings, PrintsALookAndLeavesOutValuesBeyondTheirEnumerations) {
    ZariRarDecoderSettings settings;
    ASSERT_FALSE(settings.setFromFileHeader(lookHeader()).isError());
    // Values cast outside their enumerations, 7 and -1, make their lines disappear rather than
    // print a name or a number.
    settings.setCameraType(static_cast<CameraType>(7));
    settings.setColorSpace(static_cast<ColorSpace>(-1));
    const std::string text = printed(settings);
    EXPECT_EQ(text.find("Cameratype"), std::string::npos);
    EXPECT_EQ(text.find("Colorspace"), std::string::npos);
    // The blue printer light prints 0.000000 where the header holds the NaN pattern, and the
    // custom LUT line comes after the look values.
    const std::string tail =
        "Running in high quality mode\n"
        "Applied look:\n"
        "Printerlights:\t\t\t\t\t red: 0.500000, green: -0.500000, blue: 0.000000\n"
        "Slope:\t\t\t\t\t\t red: 1.500000, green: 1.500000, blue: 1.500000\n"
        "Offset:\t\t\t\t\t\t red: 0.250000, green: 0.250000, blue: 0.250000\n"
        "Power:\t\t\t\t\t\t red: 0.750000, green: 0.750000, blue: 0.750000\n"
        "Saturation factor:\t\t\t\t 1.250000\n"
        "Custom LUT used.\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(ZariRarDecoderSettings, DownscaleSharpnessTruncatesAndSaturates) {
    const struct {
        double sharpness;
        int crispness;
    } cases[] = {
        {1.15, 114},  // 1.15 * 100 lies just below 115
        {3.0, 300},
        {-0.019, -1},
        {1e300, std::numeric_limits<int>::max()},
        {-1e300, std::numeric_limits<int>::min()},
        {std::nan(""), std::numeric_limits<int>::max()},
    };
    // Crispness is sharpness times 100, truncated toward zero (-0.019 gives -1) and clamped to the
    // int range; NaN gives the maximum.
    for (const auto& c : cases) {
        ZariRarDecoderSettings settings;
        settings.setDownscaleSetting(1.4, 1.0, c.sharpness);
        double factor = 0;
        double anamorph = 0;
        int crispness = 0;
        settings.getDownsamplingSetting(factor, anamorph, crispness);
        EXPECT_EQ(crispness, c.crispness) << c.sharpness;
        EXPECT_EQ(factor, 1.4);
    }
}

TEST(ZariRarDecoderSettings, ProxyFactorKeepsTheOldValueWhenRefused) {
    ZariRarDecoderSettings settings;
    ASSERT_FALSE(settings.setProxyFactor(3).isError());
    // The refusal leaves the earlier accepted 3 in place.
    const ErrorValue refused = settings.setProxyFactor(4);
    EXPECT_TRUE(refused.isError());
    EXPECT_STREQ(refused.getMsg(), "Proxy factor of 4 not supported. Use value 3 or 2");
    EXPECT_EQ(settings.getProxyFactor(), 3);
}

TEST(ZariRarDecoderSettings, ComparesEveryFieldAndTheLookLutDeeply) {
    ZariRarDecoderSettings withLut;
    ASSERT_FALSE(withLut.setFromFileHeader(lookHeader()).isError());
    ASSERT_EQ(withLut.getLookLutDepth(), 4096);
    ASSERT_EQ(withLut.getLookLutNoOfChannels(), 1);
    const ZariRarDecoderSettings copy(withLut);
    EXPECT_TRUE(copy == withLut);
    EXPECT_EQ(copy.getLookLut()[4095], withLut.getLookLut()[4095]);
    // Equal contents at different addresses: the copy holds its own LUT, and == compares the
    // entries, not the pointers.
    EXPECT_NE(copy.getLookLut(), withLut.getLookLut());

    // A LUT that differs in its last entry only.
    RawImageMetadata changed = lookHeader();
    std::vector<char> block = lookLutBlock();
    // Flipping the low bit of the last byte changes only entry 4095, so this inequality depends on
    // the last entry being compared.
    block.back() = static_cast<char>(block.back() ^ 1);
    changed.setLookLut(block.data(), static_cast<int>(block.size()));
    ZariRarDecoderSettings other;
    ASSERT_FALSE(other.setFromFileHeader(changed).isError());
    EXPECT_TRUE(other != withLut);

    const std::vector<std::function<void(ZariRarDecoderSettings&)>> changes = {
        [](ZariRarDecoderSettings& s) { s.setISO(201); },
        [](ZariRarDecoderSettings& s) { s.setBurntInWhiteBalance(1, 1, 1.5); },
        [](ZariRarDecoderSettings& s) { ASSERT_FALSE(s.setCDLPower(1, 1, 1.1).isError()); },
        [](ZariRarDecoderSettings& s) { ASSERT_FALSE(s.applyLookLUT(true).isError()); },
        [](ZariRarDecoderSettings& s) { s.setProxyMode(true); },
        [](ZariRarDecoderSettings& s) { s.setColorBlending(std::nan("")); },
    };
    // Each change alters one of two fresh default objects; the NaN blending must differ from the
    // default under !=.
    for (size_t i = 0; i < changes.size(); ++i) {
        ZariRarDecoderSettings a;
        ZariRarDecoderSettings b;
        changes[i](b);
        EXPECT_TRUE(a != b) << "change " << i;
    }
}

TEST(ZariRarDecoderSettings, CopiesKeepTheLookFileNameFromVersion4Only) {
    ZariRarDecoderSettings source;
    ASSERT_FALSE(source.setProcessingSettingsVersion(4.0).isError());
    ASSERT_FALSE(source.setLookParameterFile("looks/warm.xml").isError());
    ZariRarDecoderSettings copy;
    copy = source;
    ASSERT_NE(copy.getLookParameterFile(), nullptr);
    EXPECT_STREQ(copy.getLookParameterFile(), "looks/warm.xml");

    // A record without name or LUT replaces both.
    ZariRarDecoderSettings withLut;
    ASSERT_FALSE(withLut.setFromFileHeader(lookHeader()).isError());
    ASSERT_FALSE(withLut.setLookParameterFile("a.xml").isError());
    withLut = ZariRarDecoderSettings();
    EXPECT_EQ(withLut.getLookLut(), nullptr);
    EXPECT_EQ(withLut.getLookParameterFile(), nullptr);

    ASSERT_FALSE(source.setProcessingSettingsVersion(3.0).isError());
    // After source is lowered to version 3, a copy drops the name, so the source's version decides
    // whether the name travels.
    const ZariRarDecoderSettings at3(source);
    EXPECT_EQ(at3.getLookParameterFile(), nullptr);
}

TEST(ZariRarDecoderSettings, SetFromFileHeaderMapsModesAndVersions) {
    const struct {
        uint32_t colorMode;
        ColorEncoding encoding;
        ColorSpace space;
    } modes[] =
        {
            {0, Video, ITU709},      {1, Video, P3},  {2, LogK, WideGamut},
            {3, LogK, CameraNative}, {4, LogK, Film}, {5, LogK, CameraNative},
            {6, LogK, ACES},  // unknown: encoding and space stay as they were
        };
    // Every mode starts from LogK and ACES, so a mode that changes nothing, like 6, shows as those
    // values staying.
    for (const auto& m : modes) {
        RawImageMetadata meta;
        meta.oxelFileHeader().colorMode = m.colorMode;
        meta.oxelFileHeader().processingVersion = 3;
        ZariRarDecoderSettings settings;
        settings.setColorEncoding(LogK);
        settings.setColorSpace(ACES);
        ASSERT_FALSE(settings.setFromFileHeader(meta).isError());
        EXPECT_EQ(settings.getColorEncoding(), m.encoding) << m.colorMode;
        EXPECT_EQ(settings.getColorSpace(), m.space) << m.colorMode;
    }
    const struct {
        uint32_t header;
        double version;
    } versions[] = {{0, 1.0}, {1, 1.0}, {2, 1.0}, {3, 3.0}, {4, 4.0}, {5, 1.0}, {0xFFFFFFFF, 1.0}};
    for (const auto& v : versions) {
        RawImageMetadata meta;
        meta.oxelFileHeader().processingVersion = v.header;
        ZariRarDecoderSettings settings;
        ASSERT_FALSE(settings.setFromFileHeader(meta).isError());
        EXPECT_EQ(settings.getProcessingSettingsVersion(), v.version) << v.header;
    }
}

TEST(ZariRarDecoderSettings, SetFromFileHeaderBurntInGains) {
    // Torva with burnt-in gains of zero.
    RawImageMetadata torva;
    torva.oxelFileHeader().whiteBalanceBurntIn = 1;
    torva.oxelFileHeader().exposureIndex = 640;
    ZariRarDecoderSettings settings;
    // The refusal comes after the exposure index was taken, so the ISO reads 640 despite the
    // error.
    const ErrorValue refused = settings.setFromFileHeader(torva);
    EXPECT_STREQ(refused.getMsg(),
                 "Erroneous metadata: no burnt in whitebalance possible in TORVA cameras!");
    EXPECT_EQ(settings.getISO(), 640);

    // As a converted legacy header holds it: Q51, burnt-in flag, zero gains, 5600 K.
    RawImageMetadata converted;
    // cameraKind 1 gives Q51. The zero burnt-in gains are then filled with the values checked
    // below, the desired white balance stays all zero, and the unset processing version gives 1.0.
    converted.oxelFileHeader().cameraKind = 1;
    converted.oxelFileHeader().whiteBalanceBurntIn = 1;
    converted.oxelFileHeader().colorTemperature = 5600;
    ZariRarDecoderSettings q51;
    ASSERT_FALSE(q51.setFromFileHeader(converted).isError());
    double r = 0, g = 0, b = 0;
    q51.getBurntInWhiteBalance(r, g, b);
    EXPECT_DOUBLE_EQ(r, 1.15);
    EXPECT_DOUBLE_EQ(g, 1.0);
    EXPECT_DOUBLE_EQ(b, 1.21);
    q51.getWhiteBalance(r, g, b);
    EXPECT_EQ(r + g + b, 0.0);
    EXPECT_EQ(q51.getCameraType(), Q51);
    EXPECT_EQ(q51.getProcessingSettingsVersion(), 1.0);

    // Partly zero gains pass the header but not validation.
    RawImageMetadata partly;
    partly.oxelFileHeader().processingVersion = 3;
    partly.oxelFileHeader().whiteBalanceBurntIn = 1;
    partly.oxelFileHeader().colorTemperature = 5600;
    partly.oxelFileHeader().exposureIndex = 200;
    partly.oxelFileHeader().pixelAspect = 1.0f;
    partly.oxelFileHeader().sharpness = 100;
    // Only red is set, leaving green and blue at zero; setFromFileHeader accepts this, and
    // validate refuses it.
    partly.oxelFileHeader().whiteBalance[0] = 1.5f;
    ZariRarDecoderSettings zeroGreen;
    ASSERT_FALSE(zeroGreen.setFromFileHeader(partly).isError());
    EXPECT_STREQ(zeroGreen.validate().getMsg(),
                 "ZARIRAR Decoder Settings: burnt in whitebalance factor out of range (0.0 4.0]");
}

// A header records the pixel aspect as a float: the float nearest an allowed
// aspect stands for it; any other value is kept as recorded, for validation to
// refuse with its text.
TEST(ZariRarDecoderSettings, SetFromFileHeaderTakesTheAspectAFloatStandsFor) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float recorded;
        double anamorph;
        const char* printed;  // in the refusal; null when the settings are valid
    } cases[] = {
        {1.0f, 1.0, nullptr},
        {1.3f, 1.3, nullptr},
        {2.0f, 2.0, nullptr},
        // The floats on either side of an allowed aspect stand for it; the next ones do not.
        {std::nextafter(1.3f, 2.0f), 1.3, nullptr},
        // A refused float prints as the float it is, told apart from the aspect.
        {std::nextafter(1.3f, 0.0f), double(std::nextafter(1.3f, 0.0f)), "1.2999998"},
        {std::nextafter(std::nextafter(1.3f, 2.0f), 2.0f),
         double(std::nextafter(std::nextafter(1.3f, 2.0f), 2.0f)), "1.3000002"},
        {std::nextafter(2.0f, 0.0f), 2.0, nullptr},
        {std::nextafter(2.0f, 3.0f), 2.0, nullptr},
        {std::nextafter(std::nextafter(2.0f, 0.0f), 0.0f),
         double(std::nextafter(std::nextafter(2.0f, 0.0f), 0.0f)), "1.9999998"},
        {std::nextafter(1.0f, 0.0f), 1.0, nullptr},
        {std::nextafter(std::nextafter(1.0f, 2.0f), 2.0f),
         double(std::nextafter(std::nextafter(1.0f, 2.0f), 2.0f)), "1.0000002"},
        {1.5f, 1.5, "1.5"},
        {1e-45f, double(1e-45f), "1e-45"},
        {0.0f, 0.0, "0"},
        {nan, double(nan), "nan"},
    };
    for (const auto& c : cases) {
        RawImageMetadata meta = lookHeader();
        // Worked: 1.3f is 1.2999999523162842, below 1.3, and the next float up lies above 1.3.
        // Those two bracket 1.3 and both map to it, while the float below 1.3f stays as recorded.
        // 1.0 and 2.0 are exact floats, so one neighbour on each side maps to them.
        meta.oxelFileHeader().pixelAspect = c.recorded;
        ZariRarDecoderSettings settings;
        ASSERT_FALSE(settings.setFromFileHeader(meta).isError()) << c.recorded;
        double factor = 0.0;
        double anamorph = 0.0;
        int crispness = 0;
        settings.getDownsamplingSetting(factor, anamorph, crispness);
        // NaN never compares equal, so a NaN aspect is checked with isnan.
        if (std::isnan(c.anamorph)) {
            EXPECT_TRUE(std::isnan(anamorph));
        } else {
            EXPECT_EQ(anamorph, c.anamorph) << c.recorded;
        }
        const ErrorValue valid = settings.validate();
        if (c.printed == nullptr) {
            EXPECT_FALSE(valid.isError()) << c.recorded << ": " << valid.getMsg();
        } else {
            // A refused value is printed in its shortest float form, such as 1.2999998, inside the
            // fixed refusal text.
            EXPECT_EQ(valid.getMsg(), std::string("ZARIRAR Decoder Settings: illegal value ") +
                                          c.printed +
                                          " for pixel aspect. Please use 1.0 1.3 or 2.0")
                << c.recorded;
        }
    }
}

// A refused aspect prints as the value it is: a header's float as that float
// while the value is the one recorded (the decode tool sets the downscale
// factor with the recorded aspect), a caller's double as that double.
TEST(ZariRarDecoderSettings, ARefusedAspectPrintsAsTheHeaderOrTheCallerGaveIt) {
    RawImageMetadata meta = lookHeader();
    meta.oxelFileHeader().pixelAspect = 1.0000002f;
    ZariRarDecoderSettings settings;
    ASSERT_FALSE(settings.setFromFileHeader(meta).isError());
    const auto refusal = [](const char* value) {
        return std::string("ZARIRAR Decoder Settings: illegal value ") + value +
               " for pixel aspect. Please use 1.0 1.3 or 2.0";
    };
    EXPECT_EQ(settings.validate().getMsg(), refusal("1.0000002"));
    double factor = 0.0;
    double anamorph = 0.0;
    int crispness = 0;
    settings.getDownsamplingSetting(factor, anamorph, crispness);
    // Setting the downsampling again with the recorded aspect, and later copying and assigning,
    // keep the float form in the refusal.
    settings.setDownsamplingSetting(2.0, anamorph, crispness);
    EXPECT_EQ(settings.validate().getMsg(), refusal("1.0000002"));
    ZariRarDecoderSettings copy = settings;
    settings = copy;
    EXPECT_EQ(settings.validate().getMsg(), refusal("1.0000002"));
    // A caller's double is not snapped: even double(1.3f) is refused and prints with a double's
    // digits.
    settings.setDownscaleSetting(1.4, double(1.3f), 1.0);
    EXPECT_EQ(settings.validate().getMsg(), refusal("1.2999999523162842"));
    settings.setDownscaleSetting(1.4, double(1.0000002f), 1.0);
    EXPECT_EQ(settings.validate().getMsg(), refusal("1.000000238418579"));
}

TEST(ZariRarDecoderSettings, SetFromFileHeaderLook) {
    ZariRarDecoderSettings settings;
    ASSERT_FALSE(settings.setFromFileHeader(lookHeader()).isError());
    EXPECT_TRUE(settings.isLookApplied());
    EXPECT_TRUE(settings.isLookLUTApplied());
    // Entries follow lookLutBlock's i * 3 modulo 4096: entry 1 is 3, and entry 4095 is 12285 - 2 *
    // 4096 = 4093.
    EXPECT_EQ(settings.getLookLut()[1], 3);
    EXPECT_EQ(settings.getLookLut()[4095], (4095 * 3) & 0xFFF);
    double r = 0, g = 0, b = 0;
    settings.getPrinterLights(r, g, b);
    EXPECT_EQ(b, 0.0);  // not set in the header
    EXPECT_EQ(settings.getCDLSaturationParameter(), 1.25);
    // The tint is a float in the header, so it is compared as a float.
    EXPECT_FLOAT_EQ(static_cast<float>(settings.getGreenMagentaTint()), 2.5f);
    EXPECT_EQ(settings.getCorrelatedColorTemperature(), 4300.0);

    const struct {
        const char* name;
        bool allFF;
        bool applied;
    } names[] = {{"NONE", false, false},
                 {"none", false, false},
                 {"", true, false},
                 {"", false, true},
                 {"nonesuch", false, true}};
    // NONE in either case switches the look off, as does a name of all 0xFF bytes. An empty name
    // on zero bytes, or any other name, keeps the look on, and with it the LUT and the 1.25
    // saturation.
    for (const auto& n : names) {
        RawImageMetadata meta = lookHeader();
        char* lookName = meta.oxelFileHeader().lookName;
        // All 32 bytes are set first, so the name is followed by zeros or by 0xFF bytes.
        std::memset(lookName, n.allFF ? 0xFF : 0, 32);
        std::memcpy(lookName, n.name, std::strlen(n.name));
        ZariRarDecoderSettings s;
        ASSERT_FALSE(s.setFromFileHeader(meta).isError()) << n.name;
        EXPECT_EQ(s.isLookApplied(), n.applied) << n.name;
        EXPECT_EQ(s.getLookLut() != nullptr, n.applied) << n.name;
        EXPECT_EQ(s.getCDLSaturationParameter(), n.applied ? 1.25 : 1.0) << n.name;
    }

    // A name of 32 characters without a terminator is read no further.
    RawImageMetadata unterminated = lookHeader();
    // Filling all 32 bytes with n leaves no terminator, and the look still applies.
    std::memset(unterminated.oxelFileHeader().lookName, 'n', 32);
    ZariRarDecoderSettings s;
    ASSERT_FALSE(s.setFromFileHeader(unterminated).isError());
    EXPECT_TRUE(s.isLookApplied());

    // The look flag set without a whole block.
    RawImageMetadata shortBlock = lookHeader();
    // Three bytes instead of a whole block while the LUT flag is set: the header is refused and no
    // LUT is kept.
    shortBlock.setLookLut("abc", 3);
    ZariRarDecoderSettings noBlock;
    EXPECT_STREQ(noBlock.setFromFileHeader(shortBlock).getMsg(),
                 "Erroneous metadata: look LUT block missing or too short");
    EXPECT_EQ(noBlock.getLookLut(), nullptr);

    // LogK never applies the look.
    RawImageMetadata logK = lookHeader();
    // Color mode 2 is LogK according to the mode table above.
    logK.oxelFileHeader().colorMode = 2;
    ZariRarDecoderSettings encoded;
    ASSERT_FALSE(encoded.setFromFileHeader(logK).isError());
    EXPECT_FALSE(encoded.isLookApplied());
}

}  // namespace
