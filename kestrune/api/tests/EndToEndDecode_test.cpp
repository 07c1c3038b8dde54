// Writer frames decoded through the library's own handler, graphs and node
// plug-ins.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FrameWriter.h"
#include "api/ZariRarDecoder.h"

namespace {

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

std::vector<uint8_t> writerFrame(uint32_t width, uint32_t height,
                                 KestruneFrames::Scene scene = KestruneFrames::Scene::ColorBars) {
    KestruneFrames::FrameSpec spec;
    spec.width = width;
    spec.height = height;
    spec.scene = scene;
    return KestruneFrames::writeFrame(spec);
}

// The image's samples, channel by channel, row by row.
std::vector<uint16_t> samplesOf(const RgbImageData& rgb) {
    std::vector<uint16_t> all;
    for (int c = 0; c < 3; ++c) {
        for (int row = 0; row < rgb.height(); ++row) {
            for (int column = 0; column < rgb.width(); ++column) {
                all.push_back(rgb.channelData(c).pix(row, column));
            }
        }
    }
    return all;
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

        // White, yellow, cyan, green, magenta, red, blue, black: each bar's
        // lit channels stay above its dark ones.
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

}  // namespace
