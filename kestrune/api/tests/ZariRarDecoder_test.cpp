/*
 * Tests the ZariRar decoder and file reader against the fixture handler and, where a test says so,
 * the library's own graphs. They cover the size reported for each downscale, aspect and proxy
 * setting, the smallest frames each road accepts, when setup runs the graph editor, and checks on
 * in-memory frames. They also cover a failing host allocator, file forms given odd or empty files,
 * frames read with their headers, and how each exported call turns a throw into an error value.
 * Counters live in the process-wide fixture record, which DecoderTest resets before each test.
 */
#include "api/ZariRarDecoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "FrameWriter.h"
#include "api/OxelInternalImageHandler.h"
#include "api/tests/support/HandlerFixtures.h"
#include "api/tests/support/RgbSamples.h"
#include "core/ErrorValue.h"
#include "core/ZMlut.h"
#include "core/tests/AnswerWithin.h"
#include "nodes/bayer/DeBayerLUT.h"

namespace {

using kestrune_test::samplesOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using ZariRar::ErrorValue;
using ZariRar::RawImageMetadata;
using ZariRar::RgbImageData;
using ZariRar::ZariRarDecoderSettings;
using ZariRar::ZariRarImageDecoder;
using ZariRar::ZariRarImageReader;

// Builds an in-memory fixture frame of the given size; every FrameSpec field except width, height
// and sample format keeps its default.
std::vector<uint8_t> frame(
    uint32_t width, uint32_t height,
    KestruneFrames::SampleFormat format = KestruneFrames::SampleFormat::Packed12) {
    KestruneFrames::FrameSpec spec;
    spec.width = width;
    spec.height = height;
    spec.format = format;
    return KestruneFrames::writeFrame(spec);
}

// The red channel of a decoded fixture frame holds the mosaic unchanged.
bool holdsMosaic(const RgbImageData& rgb, uint32_t width, uint32_t height) {
    KestruneFrames::FrameSpec spec;
    spec.width = width;
    spec.height = height;
    // The mosaic is rendered from a spec with the same size, so it is row-major with the sample of
    // row r and column c at r * width + c.
    const std::vector<uint16_t> mosaic = KestruneFrames::renderMosaic(spec);
    // A size mismatch returns before the loop, which keeps every mosaic index in range.
    if (rgb.width() != int(width) || rgb.height() != int(height)) {
        return false;
    }
    for (uint32_t r = 0; r < height; ++r) {
        for (uint32_t c = 0; c < width; ++c) {
            // Every one of the three channels must equal the mosaic sample, not only red.
            for (int channel = 0; channel < 3; ++channel) {
                if (rgb.channelData(channel).pix(int(r), int(c)) != mosaic[r * width + c]) {
                    return false;
                }
            }
        }
    }
    return true;
}

// Members are built before SetUp runs, so the fixture resources exist when the record is reset.
// `record` refers to the shared record, whose counters then start at zero for each test.
class DecoderTest : public ::testing::Test {
protected:
    void SetUp() override { kestrune_test::handlerFixtureRecord().reset(); }
    kestrune_test::ScopedFixtureResources fixtures;
    kestrune_test::HandlerFixtureRecord& record = kestrune_test::handlerFixtureRecord();
};

// Every case decodes to a final size from a 2880 x 1620 source. Factor 1.4 gives 2880 * 32 / 45 =
// 2048 wide, and anamorph 2.0 halves 1152 to 576. With proxy 3 and factor 3.75, 2880 / 3 * 4 / 15
// = 256, and 1620 / 3 * 4 / 15 / 2 = 72. Factor 0.0 leaves the full size.
TEST(DecoderDimensions, FinalDimensionsFollowFactorAnamorphAndProxy) {
    struct Case {
        double factor;
        double anamorph;
        int proxy;  // 0: proxy mode off
        int width;
        int height;
    };
    const Case cases[] = {
        {1.4, 1.0, 0, 2048, 1152}, {1.4, 2.0, 0, 2048, 576},  {1.4, 1.3, 0, 2048, 1152},
        {1.0, 1.0, 2, 1440, 810},  {0.0, 1.0, 0, 2880, 1620}, {1.25, 1.0, 0, 2304, 1296},
        {1.5, 1.0, 0, 1920, 1080}, {2.0, 1.0, 0, 1440, 810},  {3.0, 1.0, 3, 320, 180},
        {3.75, 1.3, 0, 768, 432},  {3.75, 2.0, 3, 256, 72},
    };
    for (const Case& c : cases) {
        ZariRarDecoderSettings settings;
        // The third argument is the crispness, as getDownsamplingSetting names it when it reads
        // the three values back.
        settings.setDownsamplingSetting(c.factor, c.anamorph, 100);
        settings.setProxyMode(c.proxy != 0);
        if (c.proxy != 0) {
            ASSERT_FALSE(settings.setProxyFactor(c.proxy).isError());
        }
        ZariRarImageDecoder decoder;
        // The result of setup is discarded; only the dimensions it leads to are checked.
        static_cast<void>(decoder.setup(settings));
        int width = -1;
        int height = -1;
        ASSERT_FALSE(decoder.getFinalDimensions(2880, 1620, width, height).isError()) << c.factor;
        EXPECT_EQ(width, c.width) << c.factor;
        EXPECT_EQ(height, c.height) << c.factor;
    }
    // Factor 1.3 is not one of the accepted factors. getFinalDimensions refuses it with the factor
    // in its text and leaves the outputs untouched, so width is still -1.
    ZariRarDecoderSettings odd;
    odd.setDownsamplingSetting(1.3, 1.0, 100);
    ZariRarImageDecoder decoder;
    static_cast<void>(decoder.setup(odd));
    int width = -1;
    int height = -1;
    const ErrorValue failure = decoder.getFinalDimensions(2880, 1620, width, height);
    EXPECT_STREQ(failure.getMsg(), "getFinalDimensions: Unknown factor 1.300000");
    EXPECT_EQ(width, -1);
}

// The size reported for a frame is the size read returns for it, through the
// library's own graphs, at every processing version, downscale factor, pixel
// aspect (as set, and as the floats a header records develop) and proxy: a 2.0
// frame comes out at half height; a 1.3 frame keeps the height, and so its
// pixel aspect, and develops as the 1.0 frame does.
TEST(DecoderDimensions, FinalDimensionsAreTheSizesReadReturns) {
    struct Size {
        uint32_t width;
        uint32_t height;
    };
    // Remainders of every divisor on the road: proxies 2 and 3, then 4/5,
    // 32/45, 2/3, 1/2, 1/3, 4/15, then the anamorphic halving.
    const Size sizes[] = {{96, 72}, {90, 50}, {182, 106}, {134, 78}, {226, 142}};
    const double versions[] = {1.0, 3.0, 4.0};
    const double factors[] = {1.0, 1.25, 1.4, 1.5, 2.0, 3.0, 3.75};
    const int proxies[] = {0, 2, 3};  // 0: proxy mode off
    struct Aspect {
        double anamorph;  // 0: as the frame's header records it
        float recorded;
    };
    // Each allowed aspect, then the floats a header records for it: those on
    // either side of it (1.3f lies below 1.3).
    const Aspect aspects[] = {
        {1.0, 1.0f},
        {0.0, std::nextafter(1.0f, 0.0f)},
        {0.0, 1.0f},
        {0.0, std::nextafter(1.0f, 2.0f)},
        {1.3, 1.3f},
        {0.0, 1.3f},
        {0.0, std::nextafter(1.3f, 2.0f)},
        {2.0, 2.0f},
        {0.0, std::nextafter(2.0f, 0.0f)},
        {0.0, 2.0f},
        {0.0, std::nextafter(2.0f, 3.0f)},
    };
    // The frames of each aspect, and the anamorph each develops with.
    std::vector<std::vector<std::vector<uint8_t>>> frames;
    // Parallel to `aspects`: the anamorph that each aspect's frames are developed with.
    std::vector<double> anamorphs;
    for (const Aspect& aspect : aspects) {
        frames.emplace_back();
        for (const Size& size : sizes) {
            KestruneFrames::FrameSpec spec;
            spec.width = size.width;
            spec.height = size.height;
            spec.fields.pixelAspect = aspect.recorded;
            frames.back().push_back(KestruneFrames::writeFrame(spec));
        }
        double anamorph = aspect.anamorph;
        // For a recorded float, the anamorph is whatever the settings taken from the first frame's
        // header report. Below, each such value must come out as exactly 1.0, 1.3 or 2.0.
        if (anamorph == 0.0) {
            RawImageMetadata metadata;
            ZariRarImageDecoder peek;
            const std::vector<uint8_t>& first = frames.back().front();
            ASSERT_FALSE(peek.read(metadata, first.data(), first.size()).isError());
            ZariRarDecoderSettings fromHeader;
            ASSERT_FALSE(fromHeader.setFromFileHeader(metadata).isError());
            double factor = 0.0;
            int crispness = 0;
            fromHeader.getDownsamplingSetting(factor, anamorph, crispness);
        }
        anamorphs.push_back(anamorph);
    }
    ZariRarImageDecoder decoder;
    // One decoder serves every combination; each combination calls setup again before its reads.
    decoder.setNumCpus(2);
    int checked = 0;
    for (const double version : versions) {
        for (const double factor : factors) {
            for (const int proxy : proxies) {
                // For each size, this slot holds the picture developed at aspect 1.0 under the
                // current version, factor and proxy. The 1.0 aspect comes first in `aspects`, so
                // every slot is filled before the 1.3 and 2.0 frames are compared with it.
                std::vector<RgbImageData> square(std::size(sizes));
                for (size_t a = 0; a < std::size(aspects); ++a) {
                    const double anamorph = anamorphs[a];
                    ZariRarDecoderSettings settings;
                    ASSERT_FALSE(settings.setProcessingSettingsVersion(version).isError());
                    // Below version 3.0 these tests use only Camera debayering; the
                    // smallest-frames test likewise skips its ZOK_1 cases there.
                    if (version < 3.0) {
                        settings.setDeBayeringMode(ZariRar::Camera);
                    }
                    settings.setDownsamplingSetting(factor, anamorph, 100);
                    settings.setProxyMode(proxy != 0);
                    if (proxy != 0) {
                        ASSERT_FALSE(settings.setProxyFactor(proxy).isError());
                    }
                    const ErrorValue set = decoder.setup(settings);
                    ASSERT_FALSE(set.isError()) << set.getMsg();
                    // A recorded float develops with its aspect's settings: one size
                    // each, in turn, shows it.
                    const bool recorded = aspects[a].anamorph == 0.0;
                    // A recorded aspect checks one size, picked by its index modulo five. For
                    // example, aspect 6, the float just above 1.3f, checks size 1 (90 x 50), so
                    // the sizes rotate across the recorded floats.
                    const size_t first = recorded ? a % std::size(sizes) : 0;
                    const size_t end = recorded ? first + 1 : std::size(sizes);
                    for (size_t f = first; f < end; ++f) {
                        SCOPED_TRACE(::testing::Message()
                                     << sizes[f].width << "x" << sizes[f].height << " version "
                                     << version << " factor " << factor << " aspect "
                                     << aspects[a].recorded << (recorded ? " recorded" : "")
                                     << " proxy " << proxy);
                        const std::vector<uint8_t>& bytes = frames[a][f];
                        RgbImageData rgb;
                        const ErrorValue read = decoder.read(rgb, bytes.data(), bytes.size());
                        ASSERT_FALSE(read.isError()) << read.getMsg();
                        int width = -1;
                        int height = -1;
                        ASSERT_FALSE(decoder
                                         .getFinalDimensions(int(sizes[f].width),
                                                             int(sizes[f].height), width, height)
                                         .isError());
                        EXPECT_EQ(width, rgb.width());
                        EXPECT_EQ(height, rgb.height());
                        // A reference, not a copy: at aspect 1.0 the assignment below replaces
                        // what it refers to.
                        const RgbImageData& atOne = square[f];
                        if (anamorph == 1.0) {
                            square[f] = rgb;
                        } else if (anamorph == 1.3) {
                            // An aspect of 1.3 must develop exactly as 1.0 does: the same height
                            // and the same samples.
                            EXPECT_EQ(rgb.height(), atOne.height());
                            EXPECT_TRUE(samplesOf(rgb) == samplesOf(atOne));
                        } else {
                            EXPECT_EQ(anamorph, 2.0);
                            EXPECT_EQ(rgb.width(), atOne.width());
                            EXPECT_EQ(rgb.height(), atOne.height() / 2);
                        }
                        ++checked;
                    }
                }
            }
        }
    }
    // 3 versions x 7 factors x 3 proxies x (3 set aspects x 5 sizes + 8 recorded floats x 1 size)
    // gives 1449 reads. A failed ASSERT returns before reaching this line, so a count short of it
    // means some combination was left out.
    EXPECT_EQ(checked, 3 * 7 * 3 * (3 * 5 + 8));
}

// The smallest frames of each road decode at every version. Without proxy a
// smaller mosaic is refused with its size and the least the debayering and the
// downscaling take together; on the proxy road a frame that keeps no whole
// Bayer cell at proxy factor 3 is refused as too small for it, with its size,
// and a frame smaller than the others is refused by the node it does not fit.
TEST(DecoderDimensions, TheSmallestFramesOfEachRoad) {
    // The refusal for a 4 x 6 frame at proxy 3, compared in full: the process prefix, the failing
    // node's ID and the node's own reason.
    const std::string tooSmall =
        "OxelInternalImageHandler::process Error processing image: "
        "Processing failed in node ElementID(BayerProxy:BayerProxy)\n"
        "  - a frame of 4 x 6 (width x height) is too small for proxy "
        "factor 3, which needs at least 6 x 6 to keep one 2 x 2 Bayer "
        "cell";
    const std::string camera2x4 =
        "OxelInternalImageHandler::process Error processing image: "
        "Processing failed in node ElementID(debayering:debayering)\n"
        "  - debayer method Q50 cannot take a mosaic of 2 x 4 samples (width x height from 4 x 4 "
        "to 65535 x 65535)";
    // `zok` selects ZOK_1 debayering in place of Camera, and `aspect` is the anamorph, 1.0 unless
    // a case gives it. Cases pair each smallest frame that decodes with one just smaller. For
    // example, with proxy 3 and factor 3.0 a 10 x 10 frame decodes, while 8 x 8 is refused with an
    // output size of 0x0.
    const struct {
        bool zok;
        int proxy;  // 0: proxy mode off
        double factor;
        uint32_t width;
        uint32_t height;
        const char* failure;  // part of the refusal; null: decodes
        double aspect = 1.0;
    } cases[] = {
        {false, 0, 1.0, 2, 2, nullptr},
        {false, 0, 2.0, 2, 2, nullptr},
        {false, 0, 3.0, 4, 4, nullptr},
        {false, 0, 3.0, 2, 4, camera2x4.c_str()},
        {false, 0, 3.0, 4, 2, "mosaic of 4 x 2 samples (width x height from 4 x 4 to"},
        {false, 0, 3.75, 4, 4, nullptr},
        {false, 0, 3.75, 2, 2, "mosaic of 2 x 2 samples (width x height from 4 x 4 to"},
        {false, 0, 1.0, 2, 2, nullptr, 2.0},
        {false, 0, 1.25, 2, 4, nullptr, 2.0},
        {false, 0, 1.25, 2, 2, "mosaic of 2 x 2 samples (width x height from 2 x 4 to", 2.0},
        {false, 0, 2.0, 2, 4, nullptr, 2.0},
        {false, 0, 3.0, 4, 6, nullptr, 2.0},
        {false, 0, 3.0, 4, 4, "mosaic of 4 x 4 samples (width x height from 4 x 6 to", 2.0},
        {false, 0, 3.75, 4, 8, nullptr, 2.0},
        {false, 0, 3.75, 4, 6, "mosaic of 4 x 6 samples (width x height from 4 x 8 to", 2.0},
        {true, 0, 3.75, 4, 8, nullptr, 2.0},
        {true, 0, 3.75, 2, 8,
         "ZOK-OXEL-mix-1B cannot take a mosaic of 2 x 8 samples (width x "
         "height from 4 x 8 to"},
        {false, 3, 1.0, 6, 6, nullptr},
        {false, 3, 1.0, 4, 6, tooSmall.c_str()},
        {false, 3, 1.0, 2, 2, "a frame of 2 x 2 (width x height) is too small for proxy factor 3"},
        {false, 3, 3.0, 10, 10, nullptr},
        {false, 3, 3.0, 8, 8, "invalid output image size 0x0"},
        {false, 3, 3.75, 12, 12, nullptr},
        {false, 3, 3.75, 10, 10, "invalid output image size 0x0"},
        {true, 3, 1.4, 12, 24, nullptr},
        {true, 3, 1.4, 10, 24, "cannot take a mosaic of 3 x 8 samples"},
        {true, 3, 1.4, 12, 22, "cannot take a mosaic of 4 x 7 samples"},
        {true, 3, 3.75, 2, 2, "a frame of 2 x 2 (width x height) is too small for proxy factor 3"},
        {false, 2, 1.0, 2, 2, nullptr},
        {true, 2, 1.25, 4, 4, nullptr},
        {false, 2, 2.0, 2, 4, "invalid output image size 0x1"},
        {true, 2, 3.0, 6, 6, nullptr},
        {false, 2, 3.0, 4, 6, "invalid output image size 0x1"},
        {false, 2, 3.75, 8, 8, nullptr},
        {true, 2, 3.75, 6, 8, "invalid output image size 0x1"},
    };
    ZariRarImageDecoder decoder;
    decoder.setNumCpus(2);
    for (const double version : {1.0, 3.0, 4.0}) {
        for (const auto& c : cases) {
            // ZOK_1 cases run only at version 3.0 and above.
            if (c.zok && version < 3.0) {
                continue;
            }
            SCOPED_TRACE(::testing::Message()
                         << c.width << " x " << c.height << " version " << version << " proxy "
                         << c.proxy << " factor " << c.factor << " aspect " << c.aspect
                         << (c.zok ? " zok-1" : " camera"));
            ZariRarDecoderSettings settings;
            ASSERT_FALSE(settings.setProcessingSettingsVersion(version).isError());
            settings.setDeBayeringMode(c.zok ? ZariRar::ZOK_1 : ZariRar::Camera);
            settings.setDownsamplingSetting(c.factor, c.aspect, 100);
            settings.setProxyMode(c.proxy != 0);
            if (c.proxy != 0) {
                ASSERT_FALSE(settings.setProxyFactor(c.proxy).isError());
            }
            // The decoder is shared across cases, so each case sets it up with its own settings
            // before reading.
            ASSERT_FALSE(decoder.setup(settings).isError());
            const std::vector<uint8_t> bytes = frame(c.width, c.height);
            RgbImageData rgb;
            const ErrorValue read = decoder.read(rgb, bytes.data(), bytes.size());
            // A frame that decodes must come out at exactly the size getFinalDimensions reports
            // for it.
            if (c.failure == nullptr) {
                EXPECT_FALSE(read.isError()) << read.getMsg();
                int width = -1;
                int height = -1;
                ASSERT_FALSE(decoder.getFinalDimensions(int(c.width), int(c.height), width, height)
                                 .isError());
                EXPECT_EQ(rgb.width(), width);
                EXPECT_EQ(rgb.height(), height);
            } else {
                // Only part of the refusal must appear in the message, so a case can name just the
                // size and the lower bound.
                EXPECT_THAT(read.getMsg(), HasSubstr(c.failure));
            }
        }
    }
}

// Two setups with equal default settings run the graph editor only once. Reads of packed 12-bit
// and plain 16-bit frames then reuse that setup without another editor call, and both decode to
// the mosaic.
TEST_F(DecoderTest, ReadDecodesThroughTheHandlerAndSetsUpOnlyOnce) {
    ZariRarImageDecoder decoder;
    ASSERT_FALSE(decoder.setup(ZariRarDecoderSettings()).isError());
    ASSERT_FALSE(decoder.setup(ZariRarDecoderSettings()).isError());
    EXPECT_EQ(record.editorCalls, 1);
    for (const auto format :
         {KestruneFrames::SampleFormat::Packed12, KestruneFrames::SampleFormat::Samples16}) {
        const std::vector<uint8_t> bytes = frame(96, 72, format);
        RgbImageData rgb;
        const ErrorValue read = decoder.read(rgb, bytes.data(), bytes.size());
        ASSERT_FALSE(read.isError()) << read.getMsg();
        EXPECT_TRUE(holdsMosaic(rgb, 96, 72));
    }
    EXPECT_EQ(record.editorCalls, 1);
}

// Each road reaches read with no handler that was set up successfully, and read must set one up
// itself. On road 2 the fixture editor fails on purpose, and its text is cleared again before read
// so that read's own setup succeeds.
TEST_F(DecoderTest, ReadSetsUpADecoderThatHasNoParameterisedHandler) {
    const std::vector<uint8_t> bytes = frame(96, 72);
    // Never set up; a handler from setNumCpus alone; a set-up whose editor failed.
    for (int road = 0; road < 3; ++road) {
        ZariRarImageDecoder decoder;
        if (road == 1) {
            decoder.setNumCpus(2);
        }
        if (road == 2) {
            record.editorFailure = "no graph today";
            EXPECT_STREQ(decoder.setup(ZariRarDecoderSettings()).getMsg(), "no graph today");
            record.editorFailure.clear();
        }
        RgbImageData rgb;
        const ErrorValue read = decoder.read(rgb, bytes.data(), bytes.size());
        ASSERT_FALSE(read.isError()) << road << ": " << read.getMsg();
        EXPECT_TRUE(holdsMosaic(rgb, 96, 72)) << road;
    }
}

TEST_F(DecoderTest, SetupAfterAFailedParameteriseDoesItAgain) {
    ZariRarImageDecoder decoder;
    // The failure text holds printf directives; the check below expects it back character for
    // character.
    record.editorFailure = "Editor says %s%n";
    const ErrorValue failed = decoder.setup(ZariRarDecoderSettings());
    EXPECT_STREQ(failed.getMsg(), "Editor says %s%n");
    record.editorFailure.clear();
    EXPECT_FALSE(decoder.setup(ZariRarDecoderSettings()).isError());
    // The failed setup did not count as done, so the second setup with the same settings ran the
    // editor again, making two calls.
    EXPECT_EQ(record.editorCalls, 2);
    // Settings refused by validation were never set up either.
    ZariRarDecoderSettings invalid;
    // ISO 100000 is refused by validation, and a second identical setup is refused again. getSetup
    // then reports an error too, yet still fills `stored` with the refused ISO.
    invalid.setISO(100000);
    EXPECT_TRUE(decoder.setup(invalid).isError());
    EXPECT_TRUE(decoder.setup(invalid).isError());
    ZariRarDecoderSettings stored;
    EXPECT_TRUE(decoder.getSetup(stored).isError());
    EXPECT_EQ(stored.getISO(), 100000);
}

// Both the copy-constructed and the copy-assigned reader must decode after the original is
// destroyed, so neither relies on the original's handler. `assigned` was already set up before the
// assignment replaced it.
TEST_F(DecoderTest, CopiesAndAssignedDecodersBuildHandlersOfTheirOwn) {
    const std::vector<uint8_t> bytes = frame(96, 72);
    auto original = std::make_unique<ZariRarImageReader>();
    ASSERT_FALSE(original->setup(ZariRarDecoderSettings()).isError());
    ZariRarImageReader copy(*original);
    ZariRarImageReader assigned;
    ASSERT_FALSE(assigned.setup(ZariRarDecoderSettings()).isError());
    assigned = *original;
    original.reset();
    for (ZariRarImageReader* decoder : {&copy, &assigned}) {
        RgbImageData rgb;
        const ErrorValue read = decoder->read(rgb, bytes.data(), bytes.size());
        ASSERT_FALSE(read.isError()) << read.getMsg();
        EXPECT_TRUE(holdsMosaic(rgb, 96, 72));
    }
}

// In-memory frames under 4096 bytes are refused with the same text by all three memory forms. A
// frame one byte short of its expected size is refused with a text giving that size. For plain
// 16-bit samples at 96 x 72, the size is 96 * 72 * 2 + 4096 = 17920 bytes.
TEST_F(DecoderTest, SizeChecksOfTheMemoryForms) {
    ZariRarImageDecoder decoder;
    const std::vector<uint8_t> small(4095, 0);
    RgbImageData rgb;
    RawImageMetadata metadata;
    const char* tooSmall = "Input file is too small, please check your input data!";
    EXPECT_STREQ(decoder.read(rgb, small.data(), small.size()).getMsg(), tooSmall);
    EXPECT_STREQ(decoder.read(metadata, small.data(), small.size()).getMsg(), tooSmall);
    EXPECT_STREQ(decoder.read(metadata, rgb, small.data(), small.size()).getMsg(), tooSmall);

    struct Case {
        const char* what;
        uint32_t width;
        uint32_t height;
        KestruneFrames::SampleFormat format;
        uint32_t dataType;  // 0: as written
        int64_t cut;
        std::string message;
    };
    const auto packed = KestruneFrames::SampleFormat::Packed12;
    const auto plain = KestruneFrames::SampleFormat::Samples16;
    const Case cases[] = {
        {"12-bit exact", 2880, 1620, packed, 0, 0, ""},
        {"12-bit one short", 2880, 1620, packed, 0, -1,
         "Input file is too small, expected 2880 * 1620 x 16 bpp + 4096 +0 bytes of header = "
         "7002496 bytes instead of 7002495. Please check your input data!"},
        {"16-bit one short", 96, 72, plain, 0, -1,
         "Input file is too small, expected 96 * 72 x 16 bpp + 4096 +0 bytes of header = "
         "17920 bytes instead of 17919. Please check your input data!"},
        {"type 4", 96, 72, packed, 4, 0, "OXEL_IT_BAYER16BIT not implemented yet !"},
        {"type 3", 96, 72, packed, 3, 0, "Unknown data type 3!"},
    };
    for (const Case& c : cases) {
        KestruneFrames::FrameSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        spec.format = c.format;
        spec.sizeChange = c.cut;
        if (c.dataType != 0) {
            // The override puts the case's data type into the written header. Type 4 is reported
            // as not implemented and type 3 as unknown.
            spec.overrides.push_back({28, c.dataType});
        }
        const std::vector<uint8_t> bytes = KestruneFrames::writeFrame(spec);
        RgbImageData out;
        // The output is allocated first and marked with 0xBEEF. When a read is refused, the mark
        // must survive, so a failed read leaves the caller's image untouched.
        ASSERT_FALSE(out.allocPlanarImage(int(c.height), int(c.width), 0).isError());
        out.channelData(0).pix(0, 0) = 0xBEEF;
        const ErrorValue read = decoder.read(out, bytes.data(), bytes.size());
        EXPECT_EQ(std::string(read.getMsg()), c.message) << c.what;
        if (!c.message.empty()) {
            EXPECT_EQ(out.channelData(0).pix(0, 0), 0xBEEF) << c.what;
        }
    }
}

// setNumCpus(0) does not run the editor, and the next setup builds with one thread. After
// setNumCpus(5), a setup with different settings (ISO 400, so it is not skipped as a repeat of
// equal settings) builds with five.
TEST_F(DecoderTest, NumCpusBelowOneBuildsTheHandlerAndKeepsTheCount) {
    ZariRarImageDecoder decoder;
    decoder.setNumCpus(0);
    EXPECT_EQ(record.editorCalls, 0);
    ASSERT_FALSE(decoder.setup(ZariRarDecoderSettings()).isError());
    EXPECT_EQ(record.lastThreads, 1);
    decoder.setNumCpus(5);
    ZariRarDecoderSettings other;
    other.setISO(400);
    ASSERT_FALSE(decoder.setup(other).isError());
    EXPECT_EQ(record.lastThreads, 5);
}

// The ways a host's allocate function can fail.
enum class HostFailure { Returns, ThrowsErrorValue, ThrowsStdException };

// A host allocator that records its blocks; it refuses blocks it did not make.
// It fails once, at its `failAt`-th allocation, as `failure` says. The library
// may call it from several threads.
struct HostBlocks {
    // `live` holds the blocks handed out and not yet freed. `allocations` counts every allocate
    // call, the failing one included. `foreign` counts deallocate calls for blocks not in `live`.
    std::mutex mutex;
    std::set<void*> live;
    int allocations = 0;
    int foreign = 0;
    int failAt = 0;  // 0: never
    HostFailure failure = HostFailure::Returns;
    std::string failureText;  // the text of the failure, once given

    // Runs under the mutex because the library may allocate from several threads. The text is
    // stored before failing, so the test can look for it in the read's message. Codes 44 and 43
    // are what the test expects back; the std::exception carries none and is expected to come back
    // as code 0.
    static ErrorValue allocate(void** block, size_t bytes, void* user) {
        auto* self = static_cast<HostBlocks*>(user);
        std::lock_guard<std::mutex> hold(self->mutex);
        // The count keeps rising past `failAt`, so only one call ever fails and later reads on the
        // same host succeed.
        if (++self->allocations == self->failAt) {
            switch (self->failure) {
                case HostFailure::Returns:
                    self->failureText = "host says no to " + std::to_string(bytes) + " bytes";
                    return ErrorValue(44, "%s", self->failureText.c_str());
                case HostFailure::ThrowsErrorValue:
                    self->failureText = "host throws at " + std::to_string(bytes) + " bytes";
                    throw ErrorValue(43, "%s", self->failureText.c_str());
                case HostFailure::ThrowsStdException:
                    self->failureText = "host runs dry at " + std::to_string(bytes) + " bytes";
                    throw std::runtime_error(self->failureText);
            }
        }
        *block = std::malloc(bytes);
        self->live.insert(*block);
        return ErrorValue();
    }
    // A block this host did not hand out is counted as foreign, left unfreed and answered with an
    // error. A known block is freed, and the caller's pointer is set to null.
    static ErrorValue deallocate(void** block, size_t, void* user) {
        auto* self = static_cast<HostBlocks*>(user);
        std::lock_guard<std::mutex> hold(self->mutex);
        if (self->live.erase(*block) == 0) {
            ++self->foreign;
            return ErrorValue("not mine %s", "%s");
        }
        std::free(*block);
        *block = nullptr;
        return ErrorValue();
    }
    // Passes `this` as the user pointer, so the HostBlocks must outlive every decoder that uses
    // it. The tests destroy their decoders in an inner scope before they inspect `live`.
    ZariRar::ZariRarMemoryAllocator record() { return {&allocate, &deallocate, this}; }
};

// The first read uses the default allocator, and the second goes through the host, so the host
// sees allocations. After the decoder is destroyed, every host block has been freed and no block
// made before the switch was passed to the host's deallocate.
TEST_F(DecoderTest, HostAllocatorSetAfterInitReachesTheGraphImages) {
    HostBlocks host;
    {
        ZariRarImageDecoder decoder;
        const std::vector<uint8_t> first = frame(96, 72);
        const std::vector<uint8_t> second = frame(64, 48);
        RgbImageData rgb;
        ASSERT_FALSE(decoder.read(rgb, first.data(), first.size()).isError());
        EXPECT_FALSE(decoder.setAllocator(host.record()).isError());
        RgbImageData rgb2;
        ASSERT_FALSE(decoder.read(rgb2, second.data(), second.size()).isError());
        EXPECT_TRUE(holdsMosaic(rgb2, 64, 48));
        EXPECT_GT(host.allocations, 0);
        // An allocator with only one of its two functions is refused with this text.
        EXPECT_STREQ(decoder.setAllocator({&HostBlocks::allocate, nullptr, &host}).getMsg(),
                     "refusing to use incompete allocator (only one of the allocate/deallocate "
                     "functions is non-null)");
    }
    EXPECT_TRUE(host.live.empty());
    EXPECT_EQ(host.foreign, 0);
}

// Wherever on a frame's road the host's allocator fails, read answers the
// host's own code and text; the decoder leaks nothing and decodes the next
// frame as a fresh decoder does. The positions are counted in a good read, so
// every allocation of the road is covered.
TEST(DecoderHostAllocator, AFailingHostAllocatorGetsItsOwnCodeAndTextBackAtEveryCall) {
    struct Case {
        const char* what;
        HostFailure failure;
        int code;
    };
    const Case cases[] = {
        {"returns an error", HostFailure::Returns, 44},
        {"throws an error value", HostFailure::ThrowsErrorValue, 43},
        {"throws a std::exception", HostFailure::ThrowsStdException, 0},
    };
    // Defaults; and a road with a proxy reduction, which allocates once more.
    ZariRarDecoderSettings proxy;
    ASSERT_FALSE(proxy.setProcessingSettingsVersion(4.0).isError());
    proxy.setProxyMode(true);
    ASSERT_FALSE(proxy.setProxyFactor(3).isError());
    proxy.setDownsamplingSetting(3.0, 1.0, 100);
    const ZariRarDecoderSettings roads[] = {ZariRarDecoderSettings(), proxy};
    const std::vector<uint8_t> bytes = frame(96, 72);
    // For each road, a good read with a counting host first gives the number of allocations and
    // the expected samples. Then, for each way of failing, a fresh host fails at each position
    // from 1 to that count in turn.
    for (const ZariRarDecoderSettings& settings : roads) {
        // Sets the thread count, the allocator and then the settings, in that order, for both the
        // counting and the failing decoders.
        const auto setUp = [&settings](ZariRarImageDecoder& decoder, HostBlocks& host) {
            decoder.setNumCpus(2);
            EXPECT_FALSE(decoder.setAllocator(host.record()).isError());
            EXPECT_FALSE(decoder.setup(settings).isError());
        };
        std::vector<uint16_t> expected;
        int positions = 0;
        {
            HostBlocks counting;
            ZariRarImageDecoder decoder;
            setUp(decoder, counting);
            RgbImageData rgb;
            const ErrorValue read = decoder.read(rgb, bytes.data(), bytes.size());
            ASSERT_FALSE(read.isError()) << read.getMsg();
            expected = samplesOf(rgb);
            positions = counting.allocations;
        }
        ASSERT_GT(positions, 0);
        for (const Case& c : cases) {
            for (int position = 1; position <= positions; ++position) {
                SCOPED_TRACE(::testing::Message() << "host " << c.what << " at call " << position
                                                  << " of " << positions);
                HostBlocks host;
                host.failAt = position;
                host.failure = c.failure;
                {
                    ZariRarImageDecoder decoder;
                    setUp(decoder, host);
                    RgbImageData failed;
                    const ErrorValue read = decoder.read(failed, bytes.data(), bytes.size());
                    // A non-empty text shows the host really failed at this position, so the read
                    // did reach that many allocations.
                    ASSERT_FALSE(host.failureText.empty());
                    EXPECT_TRUE(read.isError());
                    EXPECT_EQ(read.getErrorCode(), c.code);
                    EXPECT_THAT(read.getMsg(), HasSubstr(host.failureText));
                    EXPECT_THAT(read.getMsg(), Not(HasSubstr("Unknown exception")));

                    // The same decoder must decode its next frame exactly as the good read did,
                    // since the host fails only once.
                    RgbImageData next;
                    const ErrorValue again = decoder.read(next, bytes.data(), bytes.size());
                    ASSERT_FALSE(again.isError()) << again.getMsg();
                    EXPECT_EQ(samplesOf(next), expected);
                }
                EXPECT_TRUE(host.live.empty());
                EXPECT_EQ(host.foreign, 0);
            }
        }
    }
}

TEST(DecoderSetUp, AHandlerThatCouldNotBeSetUpReportsWhyAtEveryRead) {
    kestrune_test::ScopedFixtureResources fixtures;
    // With the first plugin's create function removed, setup fails, and each later read reports
    // the same text rather than succeeding on a retry.
    fixtures.resources.plugins[0].create = nullptr;
    ZariRarImageDecoder decoder;
    EXPECT_STREQ(decoder.setup(ZariRarDecoderSettings()).getMsg(),
                 "Error initialising image reader");
    const std::vector<uint8_t> bytes = frame(96, 72);
    for (int attempt = 0; attempt < 2; ++attempt) {
        RgbImageData rgb;
        EXPECT_STREQ(decoder.read(rgb, bytes.data(), bytes.size()).getMsg(),
                     "Error initialising image reader");
    }
}

// Each test gets a fresh folder from mkdtemp, which rewrites the pattern in place and so needs a
// writable array. TearDown removes only a.raw, b.raw and fifo before rmdir, which fails while any
// other file remains.
class ReaderTest : public DecoderTest {
protected:
    // A failed write is recorded as a test failure, but the path is returned all the same.
    std::string write(const std::string& name, const KestruneFrames::FrameSpec& spec) {
        const std::string path = folder + "/" + name;
        std::string error;
        EXPECT_TRUE(KestruneFrames::writeFrameFile(spec, path, error)) << error;
        return path;
    }
    void SetUp() override {
        DecoderTest::SetUp();
        char pattern[] = "/tmp/kestrune-reader-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        for (const char* name : {"a.raw", "b.raw", "fifo"}) {
            std::remove((folder + "/" + name).c_str());
        }
        ::rmdir(folder.c_str());
    }
    std::string folder;
};

// Reading b.raw, whose header records exposure index 800, with the both form runs the editor once
// more and leaves ISO 800 in the stored setup. So this form takes its settings from the header.
TEST_F(ReaderTest, FileFormsReadAndTakeTheHeaderSettingsInTheBothForm) {
    KestruneFrames::FrameSpec spec;
    const std::string first = write("a.raw", spec);
    spec.fields.exposureIndex = 800;
    const std::string second = write("b.raw", spec);

    ZariRarImageReader reader;
    RgbImageData rgb;
    ErrorValue read = reader.read(rgb, first.c_str());
    ASSERT_FALSE(read.isError()) << read.getMsg();
    EXPECT_TRUE(holdsMosaic(rgb, spec.width, spec.height));

    RawImageMetadata metadata;
    ASSERT_FALSE(reader.read(metadata, rgb, first.c_str()).isError());
    const int callsBefore = record.editorCalls;
    read = reader.read(metadata, rgb, second.c_str());
    ASSERT_FALSE(read.isError()) << read.getMsg();
    EXPECT_EQ(metadata.oxelFileHeader().exposureIndex, 800u);
    EXPECT_EQ(record.editorCalls, callsBefore + 1);
    ZariRarDecoderSettings stored;
    ASSERT_FALSE(reader.getSetup(stored).isError());
    EXPECT_EQ(stored.getISO(), 800);

    // For a missing file, the image form fails while finding the file's size, and the two metadata
    // forms fail at open.
    const std::string missing = folder + "/none.raw";
    EXPECT_EQ(std::string(reader.read(rgb, missing.c_str()).getMsg()),
              "Error determining file size for file " + missing + ": No such file or directory");
    EXPECT_EQ(std::string(reader.read(metadata, missing.c_str()).getMsg()),
              "Failed to open file " + missing + ": No such file or directory");
    EXPECT_EQ(std::string(reader.read(metadata, rgb, missing.c_str()).getMsg()),
              "Failed to open file " + missing + ": No such file or directory");

    // Too short for a header: each metadata form words the header reader's reason.
    std::FILE* stub = std::fopen(first.c_str(), "wb");
    ASSERT_NE(stub, nullptr);
    std::fputs("short", stub);
    std::fclose(stub);
    stub = std::fopen(first.c_str(), "rb");
    ASSERT_NE(stub, nullptr);
    const std::string reason = ZariRar::readFileHeaderFromFile(metadata, stub).getMsg();
    std::fclose(stub);
    ASSERT_NE(reason, "");
    EXPECT_EQ(
        std::string(reader.read(metadata, first.c_str()).getMsg()),
        "Only reading Metadata: Error reading meta data from file " + first + " (" + reason + ")");
    EXPECT_EQ(std::string(reader.read(metadata, rgb, first.c_str()).getMsg()),
              "Reading both image and Metadata: Error reading meta data from file " + first +
                  ": (" + reason + ")");
}

// A FIFO nobody writes to would keep an open waiting for ever, and a device
// such as /dev/zero never ends: every file form refuses what is not a regular
// file at once.
TEST_F(ReaderTest, FileFormsRefuseWhatIsNotARegularFileAtOnce) {
    const std::string fifo = folder + "/fifo";
    // The FIFO has no writer, so an open that waits for one would block.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* kind;
    } cases[] = {{fifo, "a FIFO"}, {"/dev/zero", "a device"}, {folder, "a folder"}};
    const std::function<ErrorValue(ZariRarImageReader&, const char*)> forms[] = {
        [](ZariRarImageReader& reader, const char* path) {
            RgbImageData rgb;
            return reader.read(rgb, path);
        },
        [](ZariRarImageReader& reader, const char* path) {
            RawImageMetadata metadata;
            return reader.read(metadata, path);
        },
        [](ZariRarImageReader& reader, const char* path) {
            RawImageMetadata metadata;
            RgbImageData rgb;
            return reader.read(metadata, rgb, path);
        }};
    for (const auto& c : cases) {
        for (size_t form = 0; form < std::size(forms); ++form) {
            // Each call runs in answerWithin with a one-second limit, on a fresh reader each time.
            const std::string answer =
                kestrune_test::answerWithin(std::chrono::seconds(1), [&]() -> std::string {
                    ZariRarImageReader reader;
                    return forms[form](reader, c.path.c_str()).getMsg();
                });
            EXPECT_EQ(answer, "Failed to open file " + c.path + ": it is " + c.kind +
                                  ", not a regular file")
                << "form " << form;
        }
    }
}

// An empty file is refused by each reader of files by name with a text that
// names it and says it is empty.
TEST_F(ReaderTest, EveryReaderSaysAnEmptyFileIsEmpty) {
    // One empty file serves seven readers. Each reader must name the file and say it is empty,
    // though each words it in its own way.
    const std::string empty = folder + "/a.raw";
    std::FILE* made = std::fopen(empty.c_str(), "wb");
    ASSERT_NE(made, nullptr);
    std::fclose(made);
    const struct {
        const char* reader;
        std::function<std::string()> answer;
        std::string text;
    } cases[] = {
        {"frame, image",
         [&] {
             ZariRarImageReader reader;
             RgbImageData rgb;
             return std::string(reader.read(rgb, empty.c_str()).getMsg());
         },
         "Error reading image data in file " + empty + ": it is empty"},
        {"frame, metadata",
         [&] {
             ZariRarImageReader reader;
             RawImageMetadata metadata;
             return std::string(reader.read(metadata, empty.c_str()).getMsg());
         },
         "Only reading Metadata: Error reading meta data from file " + empty + " (it is empty)"},
        {"frame, both",
         [&] {
             ZariRarImageReader reader;
             RawImageMetadata metadata;
             RgbImageData rgb;
             return std::string(reader.read(metadata, rgb, empty.c_str()).getMsg());
         },
         "Reading both image and Metadata: Error reading meta data from file " + empty +
             ": (it is empty)"},
        {"look file",
         [&] {
             // The look file is loaded only after processing version 4.0 is set; the result of
             // setting the version is discarded.
             ZariRarDecoderSettings settings;
             static_cast<void>(settings.setProcessingSettingsVersion(4.0));
             return std::string(settings.loadLookParameterFile(empty.c_str()).getMsg());
         },
         "Error reading XML file " + empty + ": it is empty"},
        {"tone-map LUT file",
         [&] {
             ZMlut<unsigned short> lut(0, 0);
             return lut
                 .readFile(empty, ZMlut<unsigned short>::FILE_AUTOMATIC,
                           ZMlut<unsigned short>::CACHE_ON)
                 .getMsg();
         },
         "Could not open file \"" + empty + "\": it is empty."},
        {"frame writer look LUT",
         [&] {
             std::vector<uint16_t> entries;
             std::string error;
             EXPECT_FALSE(KestruneFrames::readLookLutFile(empty, entries, error));
             return error;
         },
         "Could not open file \"" + empty + "\": it is empty."},
        {"debayer LUT",
         [&] {
             // The text compared comes either from the returned value or from an internal
             // ErrorValue that LoadLUTFile throws.
             try {
                 return DeBayerLUT().LoadLUTFile(empty).getMsg();
             } catch (const ::ErrorValue& failure) {
                 return failure.getMsg();
             }
         },
         "LoadLUT failed.\n  - Error loading '" + empty + "': it is empty"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.answer(), c.text) << c.reader;
    }
}

// ---- Frames read with their headers ----

// What one frame read with its header gave: the result, the settings it was
// developed with and the picture.
struct HeaderRead {
    std::string message;
    ZariRarDecoderSettings settings;
    std::vector<uint16_t> samples;
};

// Reads in the both form and keeps the message, whatever getSetup stores and the samples. The
// result of getSetup is ignored, and the samples are taken even when the read failed.
HeaderRead readWithHeader(ZariRarImageReader& reader, const std::string& path) {
    HeaderRead result;
    RawImageMetadata metadata;
    RgbImageData rgb;
    result.message = reader.read(metadata, rgb, path.c_str()).getMsg();
    static_cast<void>(reader.getSetup(result.settings));
    result.samples = samplesOf(rgb);
    return result;
}

// Through the library's own graphs: each frame of a mixed sequence decodes as
// it does alone, from the caller's settings and its own header only.
TEST(ReaderSequence, EachFrameReadWithItsHeaderDecodesAsItDoesAlone) {
    char pattern[] = "/tmp/kestrune-sequence-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;

    // The frames cover a version-4 look with its own table in layout B, a look whose override
    // keeps the table as it was, an explicit "NONE" look, and version 3 with exposure index 800.
    // They are interleaved so that each frame follows one of a different kind.
    KestruneFrames::FrameSpec version4;
    version4.fields.processingVersion = 4;
    KestruneFrames::FrameSpec withLook = version4;  // a look and its table
    withLook.fields.lookName = "warm";
    withLook.fields.lookSaturation = 1.5f;
    withLook.fields.lookSlope[0] = 1.2f;
    withLook.layout = KestruneFrames::Layout::B;
    // The table is reversed: entry j holds 4095 - j, so 0 maps to 4095.
    for (int j = 0; j < 4096; ++j) {
        withLook.lookLut.push_back(uint16_t(4095 - j));
    }
    KestruneFrames::FrameSpec keepsTable = version4;  // look flag 2: the table as it was
    keepsTable.fields.lookName = "warm";
    keepsTable.overrides.push_back({236, 2});
    KestruneFrames::FrameSpec noLook = version4;
    noLook.fields.lookName = "NONE";
    KestruneFrames::FrameSpec version3;  // no look below 4.0
    version3.fields.exposureIndex = 800;

    struct Named {
        const char* name;
        KestruneFrames::FrameSpec spec;
    };
    const Named frames[] = {{"look.raw", withLook},  {"three.raw", version3},
                            {"look2.raw", withLook}, {"keeps.raw", keepsTable},
                            {"look3.raw", withLook}, {"none.raw", noLook},
                            {"plain4.raw", version4}};
    std::vector<std::string> paths;
    for (const Named& frame : frames) {
        paths.push_back(folder + "/" + frame.name);
        std::string error;
        ASSERT_TRUE(KestruneFrames::writeFrameFile(frame.spec, paths.back(), error)) << error;
    }

    // The caller's own choice, which no header records.
    ZariRarDecoderSettings base;
    // Proxy mode with factor 2 is the caller's own choice, and the check below requires it to
    // survive every header.
    base.setProxyMode(true);
    ASSERT_FALSE(base.setProxyFactor(2).isError());

    ZariRarImageReader sequence;
    ASSERT_FALSE(sequence.setup(base).isError());
    // Each frame is compared with a fresh reader set up the same way, so any state one frame left
    // in the sequence reader would show as a different message, different settings or a different
    // picture.
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(frames[i].name);
        const HeaderRead inSequence = readWithHeader(sequence, paths[i]);
        ZariRarImageReader alone;
        ASSERT_FALSE(alone.setup(base).isError());
        const HeaderRead byItself = readWithHeader(alone, paths[i]);
        EXPECT_EQ(byItself.message, "");
        EXPECT_EQ(inSequence.message, byItself.message);
        EXPECT_TRUE(inSequence.settings == byItself.settings);
        EXPECT_TRUE(inSequence.settings.getProxyMode());
        EXPECT_TRUE(inSequence.samples == byItself.samples);
    }
    // The look's table changes the picture, so the comparison above sees it.
    ZariRarImageReader plain;
    ASSERT_FALSE(plain.setup(base).isError());
    // look.raw and keeps.raw must differ in their samples; this proves the table reaches the
    // output.
    EXPECT_FALSE(readWithHeader(plain, paths[0]).samples ==
                 readWithHeader(plain, paths[3]).samples);

    for (const std::string& path : paths) {
        std::remove(path.c_str());
    }
    ::rmdir(folder.c_str());
}

// A header records the pixel aspect as a float, so 1.3 arrives as 1.29999995:
// a frame read with its header, or a host taking the header's settings itself,
// develops exactly as the frame with the caller's own anamorph.
TEST(ReaderPixelAspect, ARecordedAspectDevelopsAsTheCallersAspect) {
    char pattern[] = "/tmp/kestrune-aspect-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const struct {
        float recorded;
        double anamorph;
    } cases[] = {{1.3f, 1.3}, {2.0f, 2.0}, {1.0f, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.anamorph);
        KestruneFrames::FrameSpec spec;
        spec.width = 64;
        spec.height = 48;
        spec.fields.pixelAspect = c.recorded;
        const std::string path = folder + "/aspect.raw";
        std::string error;
        ASSERT_TRUE(KestruneFrames::writeFrameFile(spec, path, error)) << error;

        // The caller's settings: the frame's header, then the aspect set by hand.
        RawImageMetadata metadata;
        ZariRarImageReader peek;
        // The metadata form reads only the header, and the settings are then built from it.
        ASSERT_FALSE(peek.read(metadata, path.c_str()).isError());
        ZariRarDecoderSettings fromHeader;
        ASSERT_FALSE(fromHeader.setFromFileHeader(metadata).isError());
        // The caller keeps the header's settings but sets the anamorph to the exact double. The
        // two settings must compare equal even though the header holds a float.
        ZariRarDecoderSettings caller(fromHeader);
        double factor = 0.0;
        double anamorph = 0.0;
        int crispness = 0;
        caller.getDownsamplingSetting(factor, anamorph, crispness);
        caller.setDownsamplingSetting(factor, c.anamorph, crispness);
        EXPECT_TRUE(fromHeader == caller);

        RgbImageData rgb;
        ZariRarImageReader byCaller;
        ASSERT_FALSE(byCaller.setup(caller).isError());
        ASSERT_FALSE(byCaller.read(rgb, path.c_str()).isError());
        const std::vector<uint16_t> expected = samplesOf(rgb);

        // A host that sets up with the header's settings directly, then reads the image alone,
        // must get the caller's picture.
        RgbImageData hostRgb;
        ZariRarImageReader byHost;
        const ErrorValue result = byHost.setup(fromHeader);
        ASSERT_FALSE(result.isError()) << result.getMsg();
        ASSERT_FALSE(byHost.read(hostRgb, path.c_str()).isError());
        EXPECT_TRUE(samplesOf(hostRgb) == expected);

        // The both form, on a fresh reader, must store the caller's settings and give the same
        // picture.
        ZariRarImageReader withHeader;
        const HeaderRead read = readWithHeader(withHeader, path);
        EXPECT_EQ(read.message, "");
        EXPECT_TRUE(read.settings == caller);
        EXPECT_TRUE(read.samples == expected);
        std::remove(path.c_str());
    }
    ::rmdir(folder.c_str());
}

// ---- The exported boundary ----

// What a fixture throws, and what an exported call answers for it.
struct Thrown {
    const char* kind;
    std::function<void()> raise;
    const char* text;
    int code;
};

// Built once and shared by both boundary tests. The internal ::ErrorValue and the exported
// ErrorValue keep their codes, 42 and 43. bad_alloc becomes "out of memory", a std::exception has
// "internal error: " put in front of its text, and any other throw becomes "unknown exception";
// those last three come back with code 0.
const std::vector<Thrown>& thrownKinds() {
    static const std::vector<Thrown> kinds{
        {"internal error value", [] { throw ::ErrorValue(42, "fixture failed %s", "here"); },
         "fixture failed here", 42},
        {"exported error value", [] { throw ErrorValue(43, "fixture refused"); }, "fixture refused",
         43},
        {"bad_alloc", [] { throw std::bad_alloc(); }, "out of memory", 0},
        {"std::exception", [] { throw std::runtime_error("fixture broke"); },
         "internal error: fixture broke", 0},
        {"anything else", [] { throw 7; }, "internal error: unknown exception", 0},
    };
    return kinds;
}

// A decoder that lets a test reach its handler, or make its setup throw.
class OpenDecoder : public ZariRarImageReader {
public:
    // Dereferences the protected handler, so a handler must already exist; the tests build one
    // first with setNumCpus or setup.
    ZariRarPrivate::OxelInternalImageHandler& internal() { return *handler; }
    std::function<void()> setupFailure;
    // Runs `setupFailure` first, which may throw. read reaches this override through the virtual
    // slot, so a throw here exercises read's own handling.
    ErrorValue setup(const ZariRarDecoderSettings& s) override {
        if (setupFailure) {
            setupFailure();
        }
        return ZariRarImageReader::setup(s);
    }
};

class BoundaryTest : public ReaderTest {
protected:
    // Every editor throws what `raise` throws.
    void editorsThrow(const std::function<void()>& raise) {
        // Installed for versions 1, 3 and 4 alike. The return after raise is never reached,
        // because every Thrown raise function throws.
        const ZariRarPrivate::GraphEditor throwing =
            [raise](const ZariRarPrivate::GraphFragments&, const ZariRarDecoderSettings&, int32_t,
                    const std::string&, const std::string&, std::string&) -> ErrorValue {
            raise();
            return ErrorValue();
        };
        fixtures.resources.editorV1 = throwing;
        fixtures.resources.editorV3 = throwing;
        fixtures.resources.editorV4 = throwing;
    }

    struct EntryPoint {
        const char* name;
        std::function<ErrorValue(const Thrown&)> call;
    };

    // The frame file and bytes are made once and captured by value. The metadata and image are
    // reached through pointers to members of the test, so each lambda copies only a pointer. Each
    // entry either installs throwing editors before calling its exported form, or makes the
    // derived setup throw.
    std::vector<EntryPoint> entryPoints() {
        const std::string path = write("a.raw", KestruneFrames::FrameSpec());
        const std::vector<uint8_t> bytes = frame(96, 72);
        RawImageMetadata* metadata = &metadata_;
        RgbImageData* rgb = &rgb_;
        auto atSetUp = [this](const Thrown& thrown) { editorsThrow(thrown.raise); };
        return {
            {"setup",
             [=](const Thrown& thrown) {
                 atSetUp(thrown);
                 ZariRarImageDecoder decoder;
                 return decoder.setup(ZariRarDecoderSettings());
             }},
            {"read from memory",
             [=](const Thrown& thrown) {
                 atSetUp(thrown);
                 ZariRarImageDecoder decoder;
                 return decoder.read(*rgb, bytes.data(), bytes.size());
             }},
            {"read from memory with the metadata",
             [=](const Thrown& thrown) {
                 atSetUp(thrown);
                 ZariRarImageDecoder decoder;
                 return decoder.read(*metadata, *rgb, bytes.data(), bytes.size());
             }},
            {"read a file",
             [=](const Thrown& thrown) {
                 atSetUp(thrown);
                 ZariRarImageReader reader;
                 return reader.read(*rgb, path.c_str());
             }},
            {"read a file with its header",
             [=](const Thrown& thrown) {
                 atSetUp(thrown);
                 ZariRarImageReader reader;
                 return reader.read(*metadata, *rgb, path.c_str());
             }},
            {"handler parameterise",
             [=](const Thrown& thrown) {
                 atSetUp(thrown);
                 OpenDecoder decoder;
                 decoder.setNumCpus(1);
                 return decoder.internal().parameterise(ZariRarDecoderSettings());
             }},
            // A derived decoder's setup, which read calls through its slot.
            {"read from memory, derived setup throws",
             [=](const Thrown& thrown) {
                 OpenDecoder decoder;
                 decoder.setupFailure = thrown.raise;
                 return decoder.read(*rgb, bytes.data(), bytes.size());
             }},
            {"read from memory with the metadata, derived setup throws",
             [=](const Thrown& thrown) {
                 OpenDecoder decoder;
                 decoder.setupFailure = thrown.raise;
                 return decoder.read(*metadata, *rgb, bytes.data(), bytes.size());
             }},
        };
    }

    RawImageMetadata metadata_;
    RgbImageData rgb_;
};

TEST_F(BoundaryTest, EveryEntryPointAnswersWhatItsRoadThrowsWithTextAndCode) {
    for (const EntryPoint& entry : entryPoints()) {
        for (const Thrown& thrown : thrownKinds()) {
            SCOPED_TRACE(std::string(entry.name) + ", " + thrown.kind);
            ErrorValue result;
            // No exception may escape any entry point, and each must answer with the kind's mapped
            // text and code.
            EXPECT_NO_THROW(result = entry.call(thrown));
            EXPECT_TRUE(result.isError());
            EXPECT_STREQ(result.getMsg(), thrown.text);
            EXPECT_EQ(result.getErrorCode(), thrown.code);
        }
    }
}

// The runtime answers a node's throw as its own failure (an internal error
// value keeps its text, anything else is "Unknown exception"); process puts
// its words in front, and read answers the same.
TEST_F(BoundaryTest, ANodeThatThrowsIsAnsweredByProcessAndRead) {
    // Unlike the setup throws above, here a node throws while an image is processed.
    const std::vector<uint8_t> bytes = frame(96, 72);
    const std::string context = "OxelInternalImageHandler::process Error processing image: ";
    for (const Thrown& thrown : thrownKinds()) {
        SCOPED_TRACE(thrown.kind);
        OpenDecoder decoder;
        ASSERT_FALSE(decoder.setup(ZariRarDecoderSettings()).isError());
        // Every copy the fixture handler makes now throws this kind, until it is cleared at the
        // end of the iteration.
        record.copyFailure = thrown.raise;

        std::vector<uint16_t> samples(96 * 72, 0);
        // Zeroed 96 x 72 samples are fed straight to the handler, so process runs without any
        // frame parsing. The input is released before read uses the handler again.
        ASSERT_FALSE(decoder.internal().setImageInput(samples.data(), 96, 72).isError());
        Brovik::img<unsigned short> out;
        ErrorValue processed;
        EXPECT_NO_THROW(processed = decoder.internal().process(out));
        decoder.internal().releaseImageInput();
        // Only the internal error value, code 42, keeps its text through process; every other
        // kind, including the exported error value, becomes "Unknown exception".
        const bool internal = thrown.code == 42;
        EXPECT_EQ(std::string(processed.getMsg()),
                  context + (internal ? thrown.text : "Unknown exception"));

        ErrorValue read;
        EXPECT_NO_THROW(read = decoder.read(rgb_, bytes.data(), bytes.size()));
        // read must answer with exactly the text and code that process gave.
        EXPECT_STREQ(read.getMsg(), processed.getMsg());
        EXPECT_EQ(read.getErrorCode(), processed.getErrorCode());
        record.copyFailure = nullptr;
    }
}

}  // namespace
