#pragma once

#include <gtest/gtest.h>

#include "driver/TempDirectory.h"
#include "standin/StandinHost.h"

// A test over the stand-in host, rooted in a fresh directory and with no
// records or hooks left from other tests.
class StandinHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(home_.path().empty());
        standin::reset();
        standin::set_host_directory(home_.path());
    }

    void TearDown() override {
        standin::set_host_directory("");
        standin::reset();
    }

    TempDirectory home_;
};
