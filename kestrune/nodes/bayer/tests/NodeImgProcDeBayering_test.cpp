/*
 * Tests the debayering node through a harness. Messages set its parameters, setInput hands it a
 * one-plane mosaic (optionally marked shared), run returns the three-plane output, and failure
 * returns the processing error text. The tests cover which messages are stored or refused and when
 * outputs turn dirty, output sizes per method, border handling against a direct DeBayer<16> run,
 * and scaling to 16 bits. They also cover in-place work, up-front input checks, flat and odd-sized
 * fields, and reapplying threading settings.
 */
#include "nodes/bayer/NodeImgProcDeBayering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "nodes/bayer/tests/BayerNodeHarness.h"
#include "nodes/bayer/tests/BayerScenes.h"

namespace {

using bayer_test::Image;
using Harness = bayer_test::NodeHarness<NodeImgProcDeBayering>;

// The name list is built once and reused by every test.
const std::vector<std::string>& allMethods() {
    static const std::vector<std::string> names = debayerMethodNames();
    return names;
}

// A one-plane mosaic with every sample equal to value.
Image flatMosaic(int32_t rows, int32_t cols, uint16_t value) {
    Image mosaic = bayer_test::makeImage(1, rows, cols);
    mosaic.color(0).fill(value);
    return mosaic;
}

// The mosaic is plane 0 of randomWork for the same seed. The default maximum 4095 keeps samples
// within 12 bits.
Image randomMosaic(int32_t rows, int32_t cols, uint32_t seed, uint16_t maximum = 4095) {
    Image work = bayer_test::randomWork(rows, cols, seed, maximum);
    Image mosaic = bayer_test::makeImage(1, rows, cols);
    Brovik::matcopy(mosaic.color(0), work.color(0));
    return mosaic;
}

// Every case goes to the same node in turn, so each value must differ from what the node already
// holds for its first send to mark outputs dirty. DebayerMethod is last with Bilinear, which
// differs from the starting Q50. A repeated send is handled but leaves outputs clean.
TEST(NodeImgProcDeBayering, MessagesStoreAndMarkOnlyChanges) {
    Harness h;
    struct Case {
        const char* name;
        boost::any value;
    };
    const Case changes[] = {
        {"threshold", 64},
        {"ImageBitDepth", 14},
        {"SaturationCorrection", false},
        {"borderhandling", true},
        {"setColorBalanceRed", 1.5},
        {"setWeightRedGreen", 0.25},
        {"setAlternatingWeightRedGreen", true},
        {"setZokInputDomain", std::string("log12")},
        {"setDebayerHighSpeedCamTabsRB", 5},
        {"setDebayerHighSpeedCamUmaskRB", 0.5},
        {"setImageDataOffsetValue", 100},
        {"setStripeOverlap", 6},
        {"setNumCpuThreads", 4},
        {"setThreadingModel", std::string("pthread-pool")},
        {"setThreadingGroupId", std::string("g")},
        {"PreLUTMatrix", std::string("1 0 0 0 2 0 0 0 1")},
        {"DebayerMethod", std::string("Bilinear")},
    };
    for (const Case& c : changes) {
        const Node::MsgResult first = h.send(c.name, c.value);
        EXPECT_EQ(first.returnType, Node::Handled) << c.name << ": " << first.getMsg();
        EXPECT_TRUE(first.outputsDirty) << c.name;
        const Node::MsgResult again = h.send(c.name, c.value);
        EXPECT_EQ(again.returnType, Node::Handled) << c.name;
        EXPECT_FALSE(again.outputsDirty) << c.name;
    }
    // These checks show the values were stored: the PreLUTMatrix text "1 0 0 0 2 0 0 0 1" puts 2.0
    // at coefficient index 4.
    EXPECT_EQ(h.node->threshold.get(), 64);
    EXPECT_EQ(h.node->debayerMethod, DebayerBilinear);
    EXPECT_DOUBLE_EQ(h.node->preLutMatrix.coefficients[4], 2.0);
    EXPECT_EQ(h.node->threadingModel.get(), "pthread-pool");
}

// Each refused message fails without marking outputs dirty, and the node keeps its earlier value:
// the lin16 input domain, the default threading model, red balance 1.0 and Q50. Domain names are
// case-sensitive, and an empty one is refused. NaN or infinite balances, a double for an integer,
// a string for a bit depth and an int for a LUT file name are all refused.
TEST(NodeImgProcDeBayering, RefusedMessagesAnswerType2AndKeepTheValue) {
    Harness h;
    const std::string id = "ElementID(debayering:n)";
    struct Case {
        const char* name;
        boost::any value;
        const char* text;  // null: any text
    };
    const Case cases[] = {
        {"setZokInputDomain", std::string("LIN16"),
         ": cannot process message: invalid ZOK input domain LIN16 , must be lin16 or log12"},
        {"setZokInternalDomain", std::string("lin"),
         ": cannot process message: invalid ZOK internal domain lin , must be lin16 or log12"},
        {"setZokOutputDomain", std::string(""),
         ": cannot process message: invalid ZOK output domain  , must be lin16 or log12"},
        {"setThreadingModel", std::string("spinning"), nullptr},
        {"threshold", 1.5, nullptr},
        {"setColorBalanceRed", std::numeric_limits<double>::quiet_NaN(), nullptr},
        {"setColorBalanceGreen", std::numeric_limits<double>::infinity(), nullptr},
        {"ImageBitDepth", std::string("12"), nullptr},
        {"LUTFile", 3, nullptr},
        {"DebayerMethod", std::string("Zizov"), nullptr},
    };
    for (const Case& c : cases) {
        const Node::MsgResult result = h.send(c.name, c.value);
        EXPECT_EQ(result.returnType, Node::Failed) << c.name;
        EXPECT_FALSE(result.outputsDirty) << c.name;
        if (c.text != nullptr) {
            EXPECT_EQ(result.getMsg(), id + c.text);
        }
    }
    EXPECT_EQ(h.node->zokInputDomain.get(), "lin16");
    EXPECT_EQ(h.node->threadingModel.get(), "default");
    EXPECT_DOUBLE_EQ(h.node->colorBalanceRed.get(), 1.0);
    EXPECT_EQ(h.node->debayerMethod, DebayerQ50);
    EXPECT_EQ(h.send("pattern", std::string("grbg")).returnType, Node::UnknownMessage);
    // A name that cannot be loaded still fails with the LoadLUT error text.
    const Node::MsgResult lut = h.send("LUTFile", std::string("no such lut file"));
    EXPECT_EQ(lut.returnType, Node::Failed);
    EXPECT_NE(lut.getMsg().find("LoadLUT failed."), std::string::npos);
    // The name is kept, so the same name is not loaded again.
    EXPECT_EQ(h.send("LUTFile", std::string("no such lut file")).returnType, Node::Handled);
}

// Sending a new group id sets threadingChanged. The next run reapplies the threading settings and
// clears the flag. After the model changes to shared-pthread-pool and another run, zokProcessor
// reports that mode and the new group id.
TEST(NodeImgProcDeBayering, GroupChangeAppliesThreadingAgain) {
    Harness h;
    h.setInput(flatMosaic(16, 16, 100));
    ASSERT_EQ(h.send("DebayerMethod", std::string("Bilinear")).returnType, Node::Handled);
    h.run();
    EXPECT_FALSE(h.node->threadingChanged);
    ASSERT_EQ(h.send("setThreadingGroupId", std::string("other")).returnType, Node::Handled);
    EXPECT_TRUE(h.node->threadingChanged);
    h.run();
    EXPECT_FALSE(h.node->threadingChanged);
    // The overlap processors always use a pool.
    EXPECT_EQ(h.node->parallelProcessor.getThreadingMode(), THREADING_PTHREAD_POOL);
    ASSERT_EQ(h.send("setThreadingModel", std::string("shared-pthread-pool")).returnType,
              Node::Handled);
    h.run();
    EXPECT_EQ(h.node->zokProcessor.getThreadingMode(), THREADING_SHARED_PTHREAD_POOL);
    EXPECT_EQ(h.node->zokProcessor.getThreadGroupId(), "other");
}

// Half-size methods drop an odd last row or column, so 7x9 gives 3x4. HighSpeedA keeps two thirds
// of each side, so 2160x3840 gives 1440x2560. HighSpeedACam rounds two thirds down: 31x20 gives
// 20x13. Full-size methods keep the size with border handling on, odd sizes included. Every run
// leaves the output port clean.
TEST(NodeImgProcDeBayering, OutputSizes) {
    struct Case {
        const char* method;
        int32_t rows, cols;
        int32_t outRows, outCols;
        bool border;
    };
    const Case cases[] = {
        {"Bilinear", 7, 9, 3, 4, false},
        {"Separate", 8, 12, 4, 6, false},
        {"HighSpeedA", 2160, 3840, 1440, 2560, false},
        {"HighSpeedACam", 31, 20, 20, 13, false},
        {"Q50", 20, 24, 20, 24, true},
        {"Q50", 21, 25, 21, 25, true},
        {"ZOK-OXEL-mix-1B", 17, 33, 17, 33, false},
        {"VerySimple", 2, 2, 2, 2, false},
    };
    for (const Case& c : cases) {
        Harness h;
        ASSERT_EQ(h.send("DebayerMethod", std::string(c.method)).returnType, Node::Handled);
        ASSERT_EQ(h.send("borderhandling", c.border).returnType, Node::Handled);
        h.setInput(flatMosaic(c.rows, c.cols, 1000));
        const Image& out = h.run();
        EXPECT_EQ(out.colors(), 3) << c.method;
        EXPECT_EQ(out.rows(), c.outRows) << c.method;
        EXPECT_EQ(out.cols(), c.outCols) << c.method;
        EXPECT_FALSE(h.node->outPort.dirty);
    }
}

TEST(NodeImgProcDeBayering, BorderHandlingShowsTheInteriorOfTheLargerImage) {
    Harness h;
    ASSERT_EQ(h.send("borderhandling", true).returnType, Node::Handled);
    const Image mosaic = randomMosaic(20, 24, 7);
    // The input is marked shared, so the node does not scale this copy in place.
    h.setInput(bayer_test::copyOf(mosaic), true);
    const Image& out = h.run();
    ASSERT_EQ(out.rows(), 20);
    ASSERT_EQ(out.cols(), 24);

    // The expected result is built by hand: scale by 16, add a 4-pixel border, copy into three
    // planes and run DebayerQ50. The node's pixel (r, c) must then equal pixel (r + 4, c + 4) of
    // that bordered result.
    Image scaled = bayer_test::copyOf(mosaic);
    scaled.color(0).scale(16);
    const DeBayer<16> engine;
    Image bordered;
    ASSERT_FALSE(engine.ExpandBorder4Pixel(scaled, bordered, bayer_test::heap()).isError());
    ASSERT_FALSE(engine.CopyBayerToRGB(bordered).isError());
    ASSERT_FALSE(engine.DebayerQ50(bordered, 128, true).isError());
    for (int32_t k = 0; k < 3; ++k) {
        for (int32_t r = 0; r < 20; ++r) {
            for (int32_t c = 0; c < 24; ++c) {
                ASSERT_EQ(out.color(k)(r, c), bordered.color(k)(r + 4, c + 4)) << k << r << c;
            }
        }
    }
}

// The bordered image stays from frame to frame: each frame, of a new size or
// not, gives what a fresh node gives.
TEST(NodeImgProcDeBayering, BorderHandlingFramesInSequenceEqualFreshNodes) {
    struct Frame {
        int32_t rows, cols;
        uint32_t seed;
    };
    // Frames change size, go back to it, and repeat the first frame exactly. Each frame must match
    // a fresh node, so whatever the node keeps between frames cannot carry old samples or an old
    // size into a new frame.
    const Frame frames[] = {{20, 24, 7}, {20, 24, 8}, {14, 18, 9}, {21, 25, 10}, {20, 24, 7}};
    Harness reused;
    ASSERT_EQ(reused.send("borderhandling", true).returnType, Node::Handled);
    for (const Frame& f : frames) {
        const Image mosaic = randomMosaic(f.rows, f.cols, f.seed);
        reused.setInput(bayer_test::copyOf(mosaic), true);
        const Image got = bayer_test::copyOf(reused.run());
        Harness fresh;
        ASSERT_EQ(fresh.send("borderhandling", true).returnType, Node::Handled);
        fresh.setInput(bayer_test::copyOf(mosaic), true);
        EXPECT_TRUE(bayer_test::samePlanes(got, fresh.run())) << f.rows << "x" << f.cols;
    }
}

// The shift depends on the depth. At 12 bits samples are shifted left by 4, so 4095 becomes 65520.
// At 14 bits they shift by 2, so 16383 becomes 65532. At 16 bits they are unchanged. Samples past
// the depth saturate: 5000 shifted by 4 is 80000, which is stored as 65535.
TEST(NodeImgProcDeBayering, ScalesToSixteenBitsSaturating) {
    struct Case {
        int depth;
        uint16_t in;
        uint16_t out;
    };
    const Case cases[] = {{12, 4095, 65520},
                          {14, 16383, 65532},
                          {16, 1234, 1234},
                          {12, 5000, 65535},
                          {14, 65535, 65535}};
    for (const std::string& method : {std::string("VerySimple"), std::string("ZOK-OXEL-1A")}) {
        for (const Case& c : cases) {
            Harness h;
            ASSERT_EQ(h.send("DebayerMethod", method).returnType, Node::Handled);
            ASSERT_EQ(h.send("ImageBitDepth", c.depth).returnType, Node::Handled);
            h.setInput(flatMosaic(16, 16, c.in));
            const Image& out = h.run();
            if (method == "VerySimple") {
                EXPECT_TRUE(bayer_test::isFlat(out, c.out)) << c.depth << " " << c.in;
                continue;
            }
            // The ZOK domain tables round-trip within a fraction of a percent.
            for (int32_t k = 0; k < 3; ++k) {
                // The allowed error is c.out / 200, which is 0.5% of the expected value, checked
                // at the centre pixel of each plane.
                EXPECT_NEAR(out.color(k)(8, 8), c.out, c.out / 200.0) << c.depth << " " << c.in;
            }
        }
    }
}

TEST(NodeImgProcDeBayering, WorksInPlaceUnlessTheInputIsShared) {
    for (bool shared : {false, true}) {
        Harness h;
        ASSERT_EQ(h.send("DebayerMethod", std::string("Bilinear")).returnType, Node::Handled);
        Image input = flatMosaic(8, 8, 100);
        h.setInput(input, shared);
        h.run();
        // An unshared input is scaled in place, so 100 becomes 1600 at the default 12 bits. A
        // shared input is left at 100.
        EXPECT_EQ(input.color(0)(3, 3), shared ? 100 : 1600) << shared;
    }
}

// The striped methods scale the mosaic as their stripes read it: every
// sample of an odd-sized input once, rows that several stripes read included.
TEST(NodeImgProcDeBayering, StripesScaleEveryInputSampleOnce) {
    // Samples go up to 5000, past 12 bits, so the expected value is the sample shifted by 4 and
    // clamped to 65535. Every sample that differs from exactly one such scaling is counted as
    // wrong.
    const Image original = randomMosaic(71, 37, 5, 5000);
    for (const char* method : {"ZOK-OXEL-mix-1A", "ZOK-OXEL-mix-1C", "VerySimple"}) {
        for (int threads : {1, 3, 8}) {
            Harness h;
            ASSERT_EQ(h.send("DebayerMethod", std::string(method)).returnType, Node::Handled);
            ASSERT_EQ(h.send("setNumCpuThreads", threads).returnType, Node::Handled);
            Image input = bayer_test::copyOf(original);
            h.setInput(input);
            h.run();
            int wrong = 0;
            for (int32_t r = 0; r < input.rows(); ++r) {
                for (int32_t c = 0; c < input.cols(); ++c) {
                    const int expected = std::min(original.color(0)(r, c) << 4, 65535);
                    wrong += input.color(0)(r, c) != expected ? 1 : 0;
                }
            }
            EXPECT_EQ(wrong, 0) << method << " threads " << threads;
        }
    }
}

// The mix methods read their output table with gathers where the machine
// has them: the same bytes as the scalar loop, table ends included.
TEST(NodeImgProcDeBayering, ZokMixOutputTableGathersEqualTheScalarLoop) {
    Image original = randomMosaic(30, 70, 9, 4095);
    // One sample of 0 and one of 4095 make sure both ends of the output table are read.
    original.color(0)(3, 5) = 0;
    original.color(0)(4, 6) = 4095;
    for (const char* method : {"ZOK-OXEL-mix-1A", "ZOK-OXEL-mix-1B", "ZOK-OXEL-mix-1C"}) {
        Image outputs[2];
        for (const bool gathers : {true, false}) {
            // The guard turns gathers back on as each loop pass ends, even when an ASSERT returns
            // from the test early.
            struct Gathers {
                ~Gathers() { zok_lowmem::allow_gathers(true); }
            } restore;
            zok_lowmem::allow_gathers(gathers);
            Harness h;
            ASSERT_EQ(h.send("DebayerMethod", std::string(method)).returnType, Node::Handled);
            h.setInput(bayer_test::copyOf(original));
            // Index 0 holds the run with gathers and index 1 the scalar run.
            outputs[gathers ? 0 : 1] = bayer_test::copyOf(h.run());
        }
        EXPECT_TRUE(bayer_test::samePlanes(outputs[0], outputs[1])) << method;
    }
}

TEST(NodeImgProcDeBayering, FailsUpFrontForInputItCannotTake) {
    const std::string front = "Processing failed in node ElementID(debayering:n)\n  - ";
    struct Case {
        const char* method;
        int32_t rows, cols, depth;
        const char* text;
        // Zero on a side adds no demand beyond the method's own minimum.
        int32_t leastCols = 0, leastRows = 0;  // what the steps after the node ask for
    };
    // The reported minimum takes the larger of the method's own size and setLeastMosaic on each
    // side. NearestRel-12bit-orig needs 6x6 on its own, and with 8x4 asked it reports 8 x 6. Sizes
    // are reported as width x height, and each side is capped at 65535.
    const Case cases[] = {
        {"Q50", 16, 16, 10, "unsupported bit depth 10. Must be 12,14 or 16"},
        {"ZOK-OXEL-1A", 16, 16, 10, "unsupported bit depth 10. Must be 12,14 or 16"},
        {"ZOK-OXEL-mix-1B", 6, 64, 12,
         "debayer method ZOK-OXEL-mix-1B cannot take a mosaic of 64 x 6 samples (width x height "
         "from 4 x 8 to 65535 x 65535)"},
        {"NearestRel-12bit-orig", 5, 64, 12,
         "debayer method NearestRel-12bit-orig cannot take a mosaic of 64 x 5 samples (width x "
         "height from 6 x 6 to 65535 x 65535)"},
        {"Bilinear", 1, 1, 12,
         "debayer method Bilinear cannot take a mosaic of 1 x 1 samples (width x height from 2 x 2 "
         "to 65535 x 65535)"},
        {"VerySimple", 2, 65536, 12,
         "debayer method VerySimple cannot take a mosaic of 65536 x 2 samples (width x height from "
         "2 x 2 to 65535 x 65535)"},
        {"Q50", 4, 2, 12,
         "debayer method Q50 cannot take a mosaic of 2 x 4 samples (width x height from 4 x 4 to "
         "65535 x 65535)",
         4, 4},
        {"NearestRel-12bit-orig", 6, 6, 12,
         "debayer method NearestRel-12bit-orig cannot take a mosaic of 6 x 6 samples (width x "
         "height from 8 x 6 to 65535 x 65535)",
         8, 4},
    };
    for (const Case& c : cases) {
        Harness h;
        ASSERT_EQ(h.send("DebayerMethod", std::string(c.method)).returnType, Node::Handled);
        ASSERT_EQ(h.send("ImageBitDepth", c.depth).returnType, Node::Handled);
        h.node->setLeastMosaic(c.leastCols, c.leastRows);
        Image input = flatMosaic(c.rows, c.cols, 7);
        h.setInput(input);
        EXPECT_EQ(h.failure(), front + c.text) << c.method;
        // Nothing was scaled before the refusal.
        EXPECT_EQ(input.color(0)(0, 0), 7);
        EXPECT_TRUE(h.node->outPort.dirty);
    }
    // An image with no planes fails too, under the default method Q50.
    Harness empty;
    empty.setInput(Image());
    EXPECT_EQ(empty.failure(),
              front + "debayer method Q50 needs a mosaic, the input image has no planes");
}

// A flat 2000 at 12 bits should become 32000 on every plane. Every method must stay within 40 of
// that everywhere, for both an even and an odd number of rows.
TEST(NodeImgProcDeBayering, EveryMethodKeepsAFlatFieldFlat) {
    for (const std::string& method : allMethods()) {
        for (const int32_t rows : {24, 25}) {
            Harness h;
            ASSERT_EQ(h.send("DebayerMethod", method).returnType, Node::Handled);
            h.setInput(flatMosaic(rows, 31, 2000));
            const Image& out = h.run();
            int worst = 0;
            for (int32_t k = 0; k < 3; ++k) {
                for (int32_t r = 0; r < out.rows(); ++r) {
                    for (int32_t c = 0; c < out.cols(); ++c) {
                        worst = std::max(worst, std::abs(out.color(k)(r, c) - 32000));
                    }
                }
            }
            // The windowed-sinc kernels of the HighSpeed methods sum to 4096 within a few steps.
            EXPECT_LE(worst, 40) << method << " rows " << rows;
        }
    }
}

// For a 21x33 mosaic, the last column must equal the one before it, and the last row the one
// before that, on every plane.
TEST(NodeImgProcDeBayering, OddSizesRepeatTheLastRowAndColumn) {
    for (const char* method : {"Q50", "NearestRel", "NearestRel-12bit-orig", "ZOK-OXEL-1B",
                               "ZOK-OXEL-mix-1A", "ZOK-OXEL-sharp", "ZOK-OXEL-hw", "VerySimple"}) {
        Harness h;
        ASSERT_EQ(h.send("DebayerMethod", std::string(method)).returnType, Node::Handled);
        h.setInput(randomMosaic(21, 33, 3));
        const Image& out = h.run();
        ASSERT_EQ(out.rows(), 21);
        ASSERT_EQ(out.cols(), 33);
        for (int32_t k = 0; k < 3; ++k) {
            for (int32_t r = 0; r < 21; ++r) {
                EXPECT_EQ(out.color(k)(r, 32), out.color(k)(r, 31)) << method;
            }
            for (int32_t c = 0; c < 33; ++c) {
                EXPECT_EQ(out.color(k)(20, c), out.color(k)(19, c)) << method;
            }
        }
    }
}

// With the node disabled, the output is the single input plane unchanged, and the input itself is
// not scaled in place.
TEST(NodeImgProcDeBayering, DisabledPassesTheInputThrough) {
    Harness h;
    ASSERT_EQ(h.send("disable", true).returnType, Node::Handled);
    Image input = flatMosaic(8, 8, 5);
    h.setInput(input);
    const Image& out = h.run();
    EXPECT_EQ(out.colors(), 1);
    EXPECT_EQ(out.color(0)(0, 0), 5);
    EXPECT_EQ(input.color(0)(0, 0), 5);
}

// The input is 2164 rows split over 4 threads, which is not a multiple of six. The output still
// keeps two thirds of each side: 1442 rows and 32 columns from 48.
TEST(NodeImgProcDeBayering, HighSpeedStripesStartOnMultiplesOfSix) {
    Harness h;
    ASSERT_EQ(h.send("DebayerMethod", std::string("HighSpeedA")).returnType, Node::Handled);
    ASSERT_EQ(h.send("setNumCpuThreads", 4).returnType, Node::Handled);
    h.setInput(randomMosaic(2164, 48, 5));
    const Image& out = h.run();
    EXPECT_EQ(out.rows(), 1442);
    EXPECT_EQ(out.cols(), 32);
}

}  // namespace
