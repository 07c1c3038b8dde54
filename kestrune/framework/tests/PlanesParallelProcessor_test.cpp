/*
 * Checks that a PlanesParallelProcessor hands each thread index to processPlane as the plane
 * number, all in the calling thread under the "None" model, and that a failing plane's message and
 * code become the result of run.
 */
#include "framework/PlanesParallelProcessor.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class PlaneRecorder : public PlanesParallelProcessor {
public:
    ErrorValue processPlane(int32_t plane) override {
        planes.push_back(plane);
        EXPECT_EQ(std::this_thread::get_id(), caller);
        // Only plane 1 fails, with code 2, so the run's result must carry exactly that error.
        return plane == 1 ? ErrorValue(2, "plane %d failed", plane) : ErrorValue();
    }

    std::thread::id caller = std::this_thread::get_id();
    std::vector<int32_t> planes;
};

TEST(PlanesParallelProcessorTest, EachIndexProcessesItsPlane) {
    PlaneRecorder recorder;
    // No thread count yet: the shortcut processes plane 0 once.
    EXPECT_FALSE(recorder.run().isError());
    EXPECT_EQ(recorder.planes, std::vector<int32_t>{0});

    recorder.planes.clear();
    ASSERT_FALSE(recorder.setThreadingModel("None").isError());
    ASSERT_FALSE(recorder.setNumThreads(3).isError());
    const ErrorValue result = recorder.run();
    EXPECT_EQ(recorder.planes, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(result.getMsg(), "plane 1 failed");
    EXPECT_EQ(result.getErrorCode(), 2);
}

}  // namespace
