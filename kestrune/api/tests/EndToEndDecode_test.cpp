// Writer frames decoded through the library's own handler, graphs and node
// plug-ins.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "CurveReference.h"
#include "FrameWriter.h"
#include "api/ImageHandlerResources.h"
#include "api/OxelInternalImageHandler.h"
#include "api/ZariRarDecoder.h"
#include "framework/NodePortImg.h"
#include "api/tests/support/HandlerFixtures.h"
#include "api/tests/support/RgbSamples.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KESTRUNE_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KESTRUNE_SANITIZED_BUILD 1
#endif
#endif
#ifndef KESTRUNE_SANITIZED_BUILD
#define KESTRUNE_SANITIZED_BUILD 0
#endif

namespace {

using kestrune_test::samplesOf;
using ZariRar::ErrorValue;
using ZariRar::RgbImageData;
using ZariRar::ZariRarDecoderSettings;
using ZariRar::ZariRarImageDecoder;

struct Rgb {
    double r, g, b;
    double luminance() const { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }
};

Rgb pixelAt(const RgbImageData& rgb, int row, int column) {
    return {double(rgb.channelData(0).pix(row, column)),
            double(rgb.channelData(1).pix(row, column)),
            double(rgb.channelData(2).pix(row, column))};
}

// White, yellow, cyan, green, magenta, red, blue, black: each bar's lit
// channels stay above its dark ones.
void expectBarsKeepTheirHues(const RgbImageData& rgb) {
    static const bool lit[8][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0},
                                   {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
    for (int bar = 0; bar < 8; ++bar) {
        const int column = (2 * bar + 1) * rgb.width() / 16;
        const Rgb p = pixelAt(rgb, rgb.height() / 2, column);
        const double channel[3] = {p.r, p.g, p.b};
        for (int on = 0; on < 3; ++on) {
            for (int off = 0; off < 3; ++off) {
                if (lit[bar][on] && !lit[bar][off]) {
                    EXPECT_GT(channel[on], channel[off]) << "bar " << bar;
                }
            }
        }
    }
}

std::vector<uint8_t> writerFrame(uint32_t width, uint32_t height,
                                 KestruneFrames::Scene scene = KestruneFrames::Scene::ColorBars) {
    KestruneFrames::FrameSpec spec;
    spec.width = width;
    spec.height = height;
    spec.scene = scene;
    return KestruneFrames::writeFrame(spec);
}

// The debayering method the decoder picks comes from the settings: the
// camera type at 1.0, the debayer mode, the proxy factor and the
// nearest-neighbour switch.
struct RoadCase {
    const char* label;
    double version;
    ZariRar::CameraType camera;
    ZariRar::DeBayeringMode mode;
    int proxyFactor;  // 0: proxy mode off
    bool nearestSwitch;
    double factor;
};

const std::vector<RoadCase>& roadCases() {
    using namespace ZariRar;
    static const std::vector<RoadCase> cases{
        {"1.0 Q50", 1.0, Q50, Camera, 0, false, 1.4},
        {"1.0 Torva camera", 1.0, Torva, Camera, 0, false, 1.5},
        {"3.0 ZOK-OXEL-mix-1B", 3.0, Torva, ZOK_1, 0, false, 1.4},
        {"3.0 NearestRel", 3.0, Torva, ZOK_1, 0, true, 2.0},
        {"3.0 Bilinear proxy 2", 3.0, Torva, ZOK_1, 2, false, 1.0},
        {"3.0 proxy 3", 3.0, Torva, ZOK_1, 3, false, 1.0},
        {"4.0 ZOK-OXEL-mix-1B", 4.0, Torva, ZOK_1, 0, false, 1.25},
        {"4.0 NearestRel", 4.0, Torva, ZOK_1, 0, true, 1.0},
        {"4.0 Bilinear proxy 2", 4.0, Torva, ZOK_1, 2, false, 1.0},
        {"4.0 proxy 3", 4.0, Torva, ZOK_1, 3, false, 3.0},
        {"1.0 proxy 2", 1.0, Torva, Camera, 2, false, 1.0},
        {"1.0 downscale 3.75", 1.0, Torva, Camera, 0, false, 3.75},
    };
    return cases;
}

ZariRarDecoderSettings settingsFor(const RoadCase& c) {
    ZariRarDecoderSettings settings;
    EXPECT_FALSE(settings.setProcessingSettingsVersion(c.version).isError());
    settings.setCameraType(c.camera);
    settings.setDeBayeringMode(c.mode);
    if (c.proxyFactor != 0) {
        settings.setProxyMode(true);
        EXPECT_FALSE(settings.setProxyFactor(c.proxyFactor).isError());
    }
    settings.setDownsamplingSetting(c.factor, 1.0, 100);
    return settings;
}

// A decoder whose image handler a test may look into.
class HandlerAccess : public ZariRarImageDecoder {
public:
    ZariRarPrivate::OxelInternalImageHandler& internal() { return *handler; }
};

bool storesSamplePointer(ZariRarPrivate::OxelInternalImageHandler& handler) {
    const std::vector<NamedValue> stored =
        handler.renderManager().getParameterStore().getParameters(
            ElementIdHashedString("ImageInput", "ImageInput"));
    return std::any_of(stored.begin(), stored.end(),
                       [](const NamedValue& value) { return value.name == "setInputImage"; });
}

class NearestSwitch {
public:
    explicit NearestSwitch(bool on) : on_(on) {
        if (on_) {
            setenv("ZARIRAR_DEBAYER_NEAREST_REL", "1", 1);
        }
    }
    ~NearestSwitch() {
        if (on_) {
            unsetenv("ZARIRAR_DEBAYER_NEAREST_REL");
        }
    }

private:
    bool on_;
};

ErrorValue decode(const ZariRarDecoderSettings& settings, const std::vector<uint8_t>& bytes,
                  RgbImageData& rgb, int threads = 2) {
    ZariRarImageDecoder decoder;
    decoder.setNumCpus(threads);
    const ErrorValue set = decoder.setup(settings);
    if (set.isError()) {
        return set;
    }
    return decoder.read(rgb, bytes.data(), bytes.size());
}

TEST(EndToEndDecode, EveryMethodGivesTheFinalSizeAndKeepsTheBarsInOrder) {
    const uint32_t width = 384;
    const uint32_t height = 216;
    const std::vector<uint8_t> bytes = writerFrame(width, height);
    for (const RoadCase& c : roadCases()) {
        SCOPED_TRACE(c.label);
        const NearestSwitch nearest(c.nearestSwitch);
        const ZariRarDecoderSettings settings = settingsFor(c);
        ZariRarImageDecoder decoder;
        decoder.setNumCpus(2);
        ASSERT_FALSE(decoder.setup(settings).isError()) << decoder.setup(settings).getMsg();
        RgbImageData rgb;
        const ErrorValue read = decoder.read(rgb, bytes.data(), bytes.size());
        ASSERT_FALSE(read.isError()) << read.getMsg();
        int finalWidth = 0;
        int finalHeight = 0;
        ASSERT_FALSE(decoder.getFinalDimensions(width, height, finalWidth, finalHeight).isError());
        EXPECT_EQ(rgb.width(), finalWidth);
        EXPECT_EQ(rgb.height(), finalHeight);

        expectBarsKeepTheirHues(rgb);
        // Luminance falls bar by bar where the curve leaves headroom: LogK,
        // and a camera whose samples are not log-encoded (a Q50 reads the
        // bars' 12-bit levels as log values, which put them at the clip).
        if (c.camera == ZariRar::Q50) {
            continue;
        }
        ZariRarDecoderSettings logK = settings;
        logK.setColorEncoding(ZariRar::LogK);
        logK.setColorSpace(ZariRar::CameraNative);
        RgbImageData flat;
        const ErrorValue logKRead = decode(logK, bytes, flat);
        ASSERT_FALSE(logKRead.isError()) << logKRead.getMsg();
        double previous = 1e9;
        for (int bar = 0; bar < 8; ++bar) {
            const Rgb p = pixelAt(flat, flat.height() / 2, (2 * bar + 1) * flat.width() / 16);
            EXPECT_LT(p.luminance(), previous) << "bar " << bar;
            previous = p.luminance();
        }
    }
}

TEST(EndToEndDecode, OneAndEightThreadsGiveTheSameImage) {
    const std::vector<uint8_t> bytes = writerFrame(384, 216, KestruneFrames::Scene::ZonePlate);
    for (const RoadCase& c : roadCases()) {
        SCOPED_TRACE(c.label);
        const NearestSwitch nearest(c.nearestSwitch);
        RgbImageData one;
        RgbImageData eight;
        const ErrorValue readOne = decode(settingsFor(c), bytes, one, 1);
        ASSERT_FALSE(readOne.isError()) << readOne.getMsg();
        const ErrorValue readEight = decode(settingsFor(c), bytes, eight, 8);
        ASSERT_FALSE(readEight.isError()) << readEight.getMsg();
        EXPECT_TRUE(samplesOf(one) == samplesOf(eight));
    }
}

// ---- Flat frames against the curves' own values ----

// The tolerance of a neutral decode. The expected values are the curves'
// own, evaluated here in double precision from their formulas. The decode may
// differ from them by one code at every 16-bit stage that rounds: each table
// (a value that lies on a rounding boundary may fall to either side when the
// library orders its arithmetic differently), the downscale (fixed-point
// filters, rounding once) and, with a look, the printer lights and the colour
// decision list at their neutral values (floating point, rounding once). Each
// such code is carried through the tables after it, so the allowed range is
// the exact value's neighbourhood mapped through the later slopes: a few codes
// in LogK, up to about a dozen where the display gamma is steep.
struct CodeRange {
    int low;
    int high;
};

CodeRange roundedOnce(CodeRange r) {
    return {std::max(0, r.low - 1), std::min(65535, r.high + 1)};
}

// A rising 16-bit table over a range.
template <class Table>
CodeRange through(const Table& table, CodeRange r) {
    return roundedOnce({table.entry(r.low), table.entry(r.high)});
}

struct NeutralCase {
    const char* label;
    double version;
    ZariRar::ColorEncoding encoding;
    ZariRar::ColorSpace space;
    int exposureIndex;
};

// Torva chains: the 12-bit samples expanded to 16 bits, white balance at unit
// gains, debayering, the camera and output matrices (rows summing to one keep
// a grey sample), then at 1.0 the log or camera-to-video curve and the
// downscale, at 3.0 and 4.0 log encoding, downscale and, for Video, tone map
// and display gamma.
const std::vector<NeutralCase>& neutralCases() {
    using namespace ZariRar;
    static const std::vector<NeutralCase> cases{
        {"1.0 LogK", 1.0, LogK, CameraNative, 200},
        {"1.0 LogK at 800", 1.0, LogK, CameraNative, 800},
        {"1.0 Video ITU709", 1.0, Video, ITU709, 200},
        {"3.0 LogK", 3.0, LogK, CameraNative, 200},
        {"3.0 LogK at 800", 3.0, LogK, CameraNative, 800},
        {"4.0 LogK", 4.0, LogK, CameraNative, 200},
        {"3.0 Video ITU709", 3.0, Video, ITU709, 200},
        {"4.0 Video ITU709", 4.0, Video, ITU709, 200},
        {"4.0 Video ITU709 at 800", 4.0, Video, ITU709, 800},
    };
    return cases;
}

ZariRarDecoderSettings neutralSettings(const NeutralCase& c) {
    ZariRarDecoderSettings settings;
    EXPECT_FALSE(settings.setProcessingSettingsVersion(c.version).isError());
    if (c.version < 3.0) {
        settings.setDeBayeringMode(ZariRar::Camera);
    }
    settings.setColorEncoding(c.encoding);
    settings.setColorSpace(c.space);
    settings.setISO(c.exposureIndex);
    EXPECT_FALSE(settings.setWhiteBalance(1.0, 1.0, 1.0, false).isError());
    return settings;
}

// What a flat frame of `level` becomes; `look` is the look table of 4.0,
// which brings the printer lights and the colour decision list along.
CodeRange expectedNeutral(const NeutralCase& c, int level,
                          const std::vector<uint16_t>* look = nullptr) {
    using namespace curve_reference;
    const int linear = expandQuantised(level);
    // Unit white-balance gains are exact in fixed point, and a flat mosaic
    // debayers to itself: every estimate from equal neighbours is their value.
    CodeRange r{linear, linear};
    if (c.version < 3.0) {
        // The curve comes before the downscale.
        r = c.encoding == ZariRar::Video ? through(CameraToVideoV1(c.exposureIndex), r)
                                         : through(LogKv1(c.exposureIndex), r);
        return roundedOnce(r);
    }
    r = roundedOnce(through(LogKv3(c.exposureIndex), r));
    if (c.encoding == ZariRar::Video) {
        if (look != nullptr) {
            r = roundedOnce(r);
        }
        r = through(ToneMapV3(c.exposureIndex, look), r);
        r = through(DisplayGamma(2.725, 0.097), r);
        if (look != nullptr) {
            r = roundedOnce(r);
        }
    }
    return r;
}

std::vector<uint8_t> flatFrame(uint16_t level) {
    KestruneFrames::FrameSpec spec;
    spec.scene = KestruneFrames::Scene::Flat;
    spec.level = level;
    return KestruneFrames::writeFrame(spec);
}

// Every pixel grey and within the range.
void expectGreyWithin(const RgbImageData& rgb, CodeRange expected) {
    EXPECT_GT(rgb.width(), 0);
    for (int row = 0; row < rgb.height(); ++row) {
        for (int column = 0; column < rgb.width(); ++column) {
            const int r = rgb.channelData(0).pix(row, column);
            const int g = rgb.channelData(1).pix(row, column);
            const int b = rgb.channelData(2).pix(row, column);
            if (r != g || g != b || r < expected.low || r > expected.high) {
                ADD_FAILURE() << "pixel (" << row << ", " << column << ") is " << r << " " << g
                              << " " << b << ", not grey in " << expected.low << ".."
                              << expected.high;
                return;
            }
        }
    }
}

const uint16_t kFlatLevels[] = {300, 1024, 2000, 3000};

TEST(EndToEndDecode, NeutralFlatFramesGiveTheCurvesValues) {
    for (const NeutralCase& c : neutralCases()) {
        SCOPED_TRACE(c.label);
        for (const uint16_t level : kFlatLevels) {
            SCOPED_TRACE(level);
            RgbImageData rgb;
            const ErrorValue read = decode(neutralSettings(c), flatFrame(level), rgb);
            ASSERT_FALSE(read.isError()) << read.getMsg();
            expectGreyWithin(rgb, expectedNeutral(c, level));
        }
    }
}

// A look file of one tone-map table of 4096 12-bit entries in a folder of its own.
class LookFile {
public:
    explicit LookFile(const std::vector<uint16_t>& table) {
        std::string pattern = ::testing::TempDir() + "end_to_end_look_XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr) {
            return;
        }
        folder_ = pattern;
        path_ = folder_ + "/look.xml";
        std::ofstream out(path_, std::ios::binary);
        out << "<morvel><ToneMapLut rows=\"" << table.size() << "\" cols=\"1\">";
        for (const uint16_t entry : table) {
            out << entry << '\n';
        }
        out << "</ToneMapLut></morvel>";
    }
    ~LookFile() {
        if (!folder_.empty()) {
            std::remove(path_.c_str());
            rmdir(folder_.c_str());
        }
    }
    LookFile(const LookFile&) = delete;
    LookFile& operator=(const LookFile&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
};

TEST(EndToEndDecode, ALookTableAtFourTakesThePlaceOfTheToneCurve) {
    struct LookCase {
        const char* label;
        double (*shape)(double);  // of x in 0..1
    };
    const LookCase looks[] = {
        {"brightening", [](double x) { return std::sqrt(x); }},
        {"darkening", [](double x) { return x * x; }},
        // Normalised like the others: black and white keep their places.
        {"inverting", [](double x) { return 1.0 - x; }},
    };
    const NeutralCase video{"4.0 Video ITU709", 4.0, ZariRar::Video, ZariRar::ITU709, 200};
    for (const LookCase& look : looks) {
        SCOPED_TRACE(look.label);
        std::vector<uint16_t> table(4096);
        for (int j = 0; j < 4096; ++j) {
            table[j] = uint16_t(std::lround(4095.0 * look.shape(j / 4095.0)));
        }
        const LookFile file(table);
        ZariRarDecoderSettings withLook = neutralSettings(video);
        ASSERT_FALSE(withLook.applyLook(true).isError());
        const ErrorValue loaded = withLook.loadLookParameterFile(file.path().c_str());
        ASSERT_FALSE(loaded.isError()) << loaded.getMsg();
        ASSERT_TRUE(withLook.isLookLUTApplied());
        for (const uint16_t level : kFlatLevels) {
            SCOPED_TRACE(level);
            const std::vector<uint8_t> bytes = flatFrame(level);
            RgbImageData plain;
            ErrorValue read = decode(neutralSettings(video), bytes, plain);
            ASSERT_FALSE(read.isError()) << read.getMsg();
            RgbImageData looked;
            read = decode(withLook, bytes, looked);
            ASSERT_FALSE(read.isError()) << read.getMsg();

            const CodeRange cameraRange = expectedNeutral(video, level);
            const CodeRange lookRange = expectedNeutral(video, level, &table);
            ASSERT_TRUE(lookRange.high < cameraRange.low || lookRange.low > cameraRange.high)
                << "the two curves are too close at this level to tell apart";
            expectGreyWithin(plain, cameraRange);
            expectGreyWithin(looked, lookRange);
        }
    }
}

// ---- A refused node parameter ----

// An editor that edits as `editor` does for debayer mode TEST_1.
ZariRarPrivate::GraphEditor writingTest1(ZariRarPrivate::GraphEditor editor) {
    return [editor](const ZariRarPrivate::GraphFragments& fragments,
                    const ZariRarDecoderSettings& settings, int32_t threads,
                    const std::string& model, const std::string& group, std::string& description) {
        ZariRarDecoderSettings test1 = settings;
        test1.setDeBayeringMode(ZariRar::TEST_1);
        return editor(fragments, test1, threads, model, group, description);
    };
}

TEST(EndToEndDecode, ARefusedNodeParameterFailsEveryFrameWithTheNodesText) {
    // Validation keeps debayer mode TEST_1 away from the editors; editors
    // that write it all the same give the debayering its "Zizov".
    ZariRarPrivate::ImageHandlerResources resources = ZariRarPrivate::imageHandlerResources();
    resources.editorV3 = writingTest1(resources.editorV3);
    resources.editorV4 = writingTest1(resources.editorV4);
    const kestrune_test::ScopedFixtureResources scoped(resources);

    const std::vector<uint8_t> bytes = writerFrame(96, 72);
    for (const double version : {3.0, 4.0}) {
        SCOPED_TRACE(version);
        ZariRarDecoderSettings settings;
        ASSERT_FALSE(settings.setProcessingSettingsVersion(version).isError());
        HandlerAccess decoder;
        decoder.setNumCpus(2);
        const ErrorValue set = decoder.setup(settings);
        ASSERT_FALSE(set.isError()) << set.getMsg();
        for (int frame = 0; frame < 2; ++frame) {
            SCOPED_TRACE(frame);
            RgbImageData rgb;
            const ErrorValue read = decoder.read(rgb, bytes.data(), bytes.size());
            EXPECT_TRUE(read.isError());
            EXPECT_EQ(read.getErrorCode(), 0);
            EXPECT_STREQ(read.getMsg(),
                         "OxelInternalImageHandler::process Error processing image: Sending "
                         "message DebayerMethod to ElementID(debayering:debayering) failed\n"
                         "  - ElementID(debayering:debayering): cannot process message: XX (11) "
                         "invalid debayer method 'Zizov'");
            EXPECT_EQ(rgb.width(), 0);
            EXPECT_FALSE(storesSamplePointer(decoder.internal()));
        }
    }
}

// ---- The frame's samples and the graph ----

TEST(EndToEndDecode, NoSamplePointerOutlivesTheSampleBuffer) {
    const std::vector<uint8_t> bytes = writerFrame(96, 72);
    HandlerAccess decoder;
    decoder.setNumCpus(2);
    ASSERT_FALSE(decoder.setup(ZariRarDecoderSettings()).isError());
    RgbImageData first;
    const ErrorValue read = decoder.read(first, bytes.data(), bytes.size());
    ASSERT_FALSE(read.isError()) << read.getMsg();
    ZariRarPrivate::OxelInternalImageHandler& handler = decoder.internal();
    ASSERT_TRUE(storesSamplePointer(handler));

    // A bigger frame's buffer takes the place of this one, which is freed.
    uint16_t* bigger = nullptr;
    ASSERT_FALSE(handler.sampleBuffer(2 * 96 * 72, bigger).isError());
    EXPECT_FALSE(storesSamplePointer(handler));
    Node* input =
        handler.renderManager().getNode(ElementIdHashedString("ImageInput", "ImageInput"));
    ASSERT_NE(input, nullptr);
    const auto* port = dynamic_cast<NodePortOutImg*>(input->getOutPort("out"));
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->image.colors(), 0);
    // A run without a new frame finds no samples instead of the freed ones.
    const ::ErrorValue run = handler.renderManager().singleRun(std::string());
    EXPECT_TRUE(run.isError());
    EXPECT_NE(run.getMsg().find("not parameterised correctly"), std::string::npos) << run.getMsg();

    RgbImageData again;
    const ErrorValue reread = decoder.read(again, bytes.data(), bytes.size());
    ASSERT_FALSE(reread.isError()) << reread.getMsg();
    EXPECT_EQ(samplesOf(again), samplesOf(first));
}

// ---- A full-size frame ----

TEST(EndToEndDecode, AFullSizeFrameAtDefaultSettings) {
    if (KESTRUNE_SANITIZED_BUILD) {
        GTEST_SKIP() << "a full-size frame takes minutes under the sanitizers";
    }
    const std::vector<uint8_t> bytes = writerFrame(2880, 1620);
    const ZariRarDecoderSettings settings;
    ZariRarImageDecoder decoder;
    decoder.setNumCpus(4);
    const ErrorValue set = decoder.setup(settings);
    ASSERT_FALSE(set.isError()) << set.getMsg();
    RgbImageData rgb;
    const ErrorValue read = decoder.read(rgb, bytes.data(), bytes.size());
    ASSERT_FALSE(read.isError()) << read.getMsg();
    int finalWidth = 0;
    int finalHeight = 0;
    ASSERT_FALSE(decoder.getFinalDimensions(2880, 1620, finalWidth, finalHeight).isError());
    EXPECT_EQ(finalWidth, 2048);
    EXPECT_EQ(finalHeight, 1152);
    EXPECT_EQ(rgb.width(), finalWidth);
    EXPECT_EQ(rgb.height(), finalHeight);
    expectBarsKeepTheirHues(rgb);
    // The bars run the full height: every row of a bar's middle column is
    // the same colour as the middle row.
    for (int bar = 0; bar < 8; ++bar) {
        const int column = (2 * bar + 1) * rgb.width() / 16;
        const Rgb middle = pixelAt(rgb, rgb.height() / 2, column);
        for (const int row : {8, rgb.height() / 4, 3 * rgb.height() / 4, rgb.height() - 9}) {
            const Rgb p = pixelAt(rgb, row, column);
            EXPECT_NEAR(p.r, middle.r, 1.0) << "bar " << bar << " row " << row;
            EXPECT_NEAR(p.g, middle.g, 1.0) << "bar " << bar << " row " << row;
            EXPECT_NEAR(p.b, middle.b, 1.0) << "bar " << bar << " row " << row;
        }
    }
}

}  // namespace
