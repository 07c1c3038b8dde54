#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "driver/KrlDriver.h"
#include "standin/StandinHost.h"

// Pellgrave.krl loaded through the output plug-in driver over a fresh
// stand-in host; every instance a test starts is ended afterwards.
class PellgraveTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::reset();
        ASSERT_TRUE(driver_.open(PELLGRAVE_KRL_PATH)) << driver_.error();
    }

    void TearDown() override {
        for (KrlContext* context : contexts_) {
            driver_.end(context);
        }
        standin::reset();
    }

    KrlContext* context() {
        contexts_.push_back(driver_.new_context());
        return contexts_.back();
    }

    // A context whose start succeeded.
    KrlContext* started() {
        KrlContext* instance = context();
        EXPECT_TRUE(driver_.start(instance));
        return instance;
    }

    KrlPluginDriver driver_;
    std::vector<KrlContext*> contexts_;
};
