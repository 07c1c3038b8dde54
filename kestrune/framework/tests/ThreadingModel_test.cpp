/*
 * Checks the mapping from threading-model names to ThreadingMode values. Every listed name parses
 * and passes the check, both "boost" and "Boost" give THREADING_BOOST, and getThreadingModelNames
 * offers only the lowercase "boost". Unknown names fail with a fixed message and error code 0, and
 * leave the output mode as it was.
 */
#include "framework/ThreadingModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ThreadingModelTest, EveryListedNameAndTheOtherBoostSpellingSelectOneMode) {
    const struct {
        const char* name;
        ThreadingMode mode;
    } cases[] = {
        {"default", THREADING_DEFAULT},
        {"native", THREADING_NATIVE},
        {"pthread-pool", THREADING_PTHREAD_POOL},
        {"shared-pthread-pool", THREADING_SHARED_PTHREAD_POOL},
        {"boost", THREADING_BOOST},
        {"Boost", THREADING_BOOST},
        {"OpenMP", THREADING_OPENMP},
        {"None", THREADING_NONE},
    };
    for (const auto& c : cases) {
        ThreadingMode mode = THREADING_NONE;
        EXPECT_FALSE(parseThreadingModel(c.name, &mode).isError()) << c.name;
        EXPECT_EQ(mode, c.mode) << c.name;
        EXPECT_FALSE(checkThreadingModel(c.name).isError()) << c.name;
    }
    // The list nodes offer holds only names the check accepts.
    const std::vector<std::string> expected = {
        "default", "native", "pthread-pool", "shared-pthread-pool", "boost", "OpenMP", "None"};
    EXPECT_EQ(getThreadingModelNames(), expected);
}

TEST(ThreadingModelTest, UnknownNamesFailAndStoreNothing) {
    // Names are compared exactly: only "boost" has a second spelling.
    for (const std::string& name : std::vector<std::string>{
             "", "pthread", "native ", "shared-pthread-pool2", std::string("None\0x", 6), "none",
             "openmp", "Native", "BOOST", "Shared-pthread-pool"}) {
        // Starts at THREADING_OPENMP so the check after parsing shows that a failed parse leaves
        // the mode unchanged.
        ThreadingMode mode = THREADING_OPENMP;
        const ErrorValue result = parseThreadingModel(name, &mode);
        EXPECT_TRUE(result.isError()) << name;
        // The message is built from c_str(), so for the six-character "None\0x" it reads 'None',
        // even though the full string was rejected.
        EXPECT_EQ(result.getMsg(), "invalid threading model '" + std::string(name.c_str()) + "'");
        EXPECT_EQ(result.getErrorCode(), 0);
        EXPECT_EQ(mode, THREADING_OPENMP);
        EXPECT_TRUE(checkThreadingModel(name).isError());
    }
}

}  // namespace
