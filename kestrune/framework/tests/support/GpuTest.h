#pragma once

#include <gtest/gtest.h>

#include "framework/tests/support/HeadlessGpuContext.h"

namespace kestrune_test {

// Each test gets a fresh GL context current in its thread (made in SetUp, so
// that a failure fails the test instead of skipping it).
class GpuTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(context.open()) << context.gl.error(); }

    HeadlessGpuContext context;
};

}  // namespace kestrune_test
