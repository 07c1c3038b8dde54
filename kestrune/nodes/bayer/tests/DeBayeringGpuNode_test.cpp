/*
 * Checks that both CUDA de-Bayering entry points return errors with fixed messages when called
 * with null arguments.
 */
#include "nodes/bayer/DeBayeringGpuNode.h"

#include <gtest/gtest.h>

namespace {

TEST(DeBayeringGpuNode, CudaEntryPointsAlwaysFail) {
    EXPECT_EQ(DebayerBilinearCuda(nullptr, nullptr).getMsg(), "Compiled without CUDA");
    EXPECT_EQ(DebayerNearestRelCuda(nullptr, nullptr).getMsg(),
              "DebayerNearestRelCuda not yet implemented");
    EXPECT_TRUE(DebayerBilinearCuda(nullptr, nullptr).isError());
}

}  // namespace
