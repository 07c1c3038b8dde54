// Its own test program: it replaces the global operator new to count the heap
// allocations of warm reads, which would count those of every other test too.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "FrameWriter.h"
#include "api/ZariRarDecoder.h"
#include "core/tests/support/CountingOperatorNew.h"

namespace {

struct WarmReadCase {
    const char* label;
    double version;
    ZariRar::DeBayeringMode mode;
    int proxyFactor;  // 0: proxy mode off
    double factor;
    int threads;
};

ZariRar::ZariRarDecoderSettings settingsFor(const WarmReadCase& c) {
    ZariRar::ZariRarDecoderSettings settings;
    EXPECT_FALSE(settings.setProcessingSettingsVersion(c.version).isError());
    settings.setDeBayeringMode(c.mode);
    if (c.proxyFactor != 0) {
        settings.setProxyMode(true);
        EXPECT_FALSE(settings.setProxyFactor(c.proxyFactor).isError());
    }
    settings.setDownsamplingSetting(c.factor, 1.0, 100);
    return settings;
}

// The graphs of the versions and of the proxy road: the early release of an
// image, the global thread messages that most nodes do not know, the look and
// colour nodes of 4.0, the resize of the proxy, the downscalers' room for
// whichever pool worker takes a stripe or plane.
TEST(WarmReadAllocationsTest, AWarmReadThroughTheDecoderAllocatesNothing) {
    if (!KESTRUNE_COUNTS_ALLOCATIONS) {
        GTEST_SKIP() << "operator new is the sanitizer's";
    }
    const WarmReadCase cases[] = {
        {"3.0 default, 1 thread", 3.0, ZariRar::ZOK_1, 0, 1.4, 1},
        {"3.0 default, 8 threads", 3.0, ZariRar::ZOK_1, 0, 1.4, 8},
        {"3.0 default, 3 threads (planes)", 3.0, ZariRar::ZOK_1, 0, 1.4, 3},
        {"1.0 camera, 3:2", 1.0, ZariRar::Camera, 0, 1.5, 4},
        {"4.0 downscale 1.25", 4.0, ZariRar::ZOK_1, 0, 1.25, 2},
        {"3.0 proxy 2", 3.0, ZariRar::ZOK_1, 2, 1.0, 2},
        {"4.0 proxy 3", 4.0, ZariRar::ZOK_1, 3, 1.0, 8},
    };
    KestruneFrames::FrameSpec spec;
    spec.width = 384;
    spec.height = 216;
    spec.scene = KestruneFrames::Scene::ZonePlate;
    const std::vector<uint8_t> frame = KestruneFrames::writeFrame(spec);
    for (const WarmReadCase& c : cases) {
        SCOPED_TRACE(c.label);
        ZariRar::ZariRarImageDecoder decoder;
        decoder.setNumCpus(c.threads);
        const ZariRar::ErrorValue set = decoder.setup(settingsFor(c));
        ASSERT_FALSE(set.isError()) << set.getMsg();
        ZariRar::RgbImageData rgb;
        for (int warmUp = 0; warmUp < 3; ++warmUp) {
            const ZariRar::ErrorValue read = decoder.read(rgb, frame.data(), frame.size());
            ASSERT_FALSE(read.isError()) << read.getMsg();
        }
        for (int warm = 0; warm < 6; ++warm) {
            const long before = counting_new::allocations.load();
            const ZariRar::ErrorValue read = decoder.read(rgb, frame.data(), frame.size());
            const long made = counting_new::allocations.load() - before;
            ASSERT_FALSE(read.isError()) << read.getMsg();
            EXPECT_EQ(made, 0) << "read " << warm;
        }
    }
}

}  // namespace
