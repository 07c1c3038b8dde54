// The engines on worker threads give what they give in the calling thread.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nodes/scale/engines/DownScale3to2.h"
#include "nodes/scale/engines/DownSampleXtoY.h"
#include "nodes/scale/tests/ScaleTestImages.h"

namespace {

using namespace scale_test;

// Each named threading model is set in turn after the single-threaded reference run, and the test
// requires every one to be accepted.
const char* const kModels[] = {"native", "pthread-pool", "shared-pthread-pool"};

// Runs one pass into a fresh Image and flattens it with samples so runs compare by value. A failed
// process is only a non-fatal expectation failure, and whatever output it left is still returned,
// so the comparison that follows fails as well.
std::vector<unsigned short> downsample(Engine& engine, const Image& input, int32_t direction) {
    Image output;
    const ErrorValue result = engine.process(input, output, 300, 200, 9, direction, &heap());
    EXPECT_FALSE(result.isError()) << result.getMsg();
    return samples(output);
}

// For each engine and direction, a reference comes from model "None", strategy "planes" and one
// thread. Every model and strategy pair at five threads must then match it exactly, and each
// pairing runs twice, so a second run on the same threads must also give the same result.
TEST(DownscaleConcurrencyTest, ThreadedRunsMatchTheSequentialOne) {
    const Image input = noiseImage(3, 90, 120);
    std::vector<std::unique_ptr<Engine>> engines;
    engines.push_back(std::make_unique<DownSample45to32>());
    engines.push_back(std::make_unique<DownSample5to4>());
    engines.push_back(std::make_unique<DownSample15to4>());
    for (auto& engine : engines) {
        for (int32_t direction : {0, 1, 2}) {
            // These settings are reset for every direction because the inner loops leave the
            // engine on the last model, strategy and five threads.
            ASSERT_FALSE(engine->setThreadingModel("None").isError());
            ASSERT_FALSE(engine->setThreadingStrategy("planes").isError());
            ASSERT_FALSE(engine->setNumThreads(1).isError());
            const std::vector<unsigned short> expected = downsample(*engine, input, direction);
            for (const char* model : kModels) {
                ASSERT_FALSE(engine->setThreadingModel(model).isError());
                ASSERT_FALSE(engine->setThreadGroupId("downscale-test").isError());
                for (const char* strategy : {"planes", "stripes"}) {
                    // Labels any failure with the ratio, the direction, the model and the
                    // strategy, since one loop covers all of these combinations.
                    SCOPED_TRACE(testing::Message()
                                 << engine->getX() << ":" << engine->getY() << " direction "
                                 << direction << " " << model << " " << strategy);
                    ASSERT_FALSE(engine->setThreadingStrategy(strategy).isError());
                    ASSERT_FALSE(engine->setNumThreads(5).isError());
                    EXPECT_EQ(downsample(*engine, input, direction), expected);
                    EXPECT_EQ(downsample(*engine, input, direction), expected);
                }
            }
        }
    }
}

// DownScale3to2 is driven through run rather than process. The reference uses the engine's default
// model with one thread, and each model is then checked with three threads on a three-plane input.
TEST(DownscaleConcurrencyTest, ThreePlaneThreadsOf3to2MatchTheSequentialOne) {
    const Image input = noiseImage(3, 60, 75);
    DownScale3to2<unsigned short> engine(heap());
    ASSERT_FALSE(engine.setNumThreads(1).isError());
    Image output;
    ASSERT_FALSE(engine.run(input, output, 300).isError());
    const std::vector<unsigned short> expected = samples(output);
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        ASSERT_FALSE(engine.setThreadingModel(model).isError());
        ASSERT_FALSE(engine.setThreadGroupId("downscale-test").isError());
        ASSERT_FALSE(engine.setNumThreads(3).isError());
        // Uses a fresh Image for each model, so no samples from an earlier run can satisfy the
        // comparison.
        Image threaded;
        ASSERT_FALSE(engine.run(input, threaded, 300).isError());
        EXPECT_EQ(samples(threaded), expected);
    }
}

}  // namespace
