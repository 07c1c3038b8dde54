/*
 * Checks parseYuvConversion on sample values, and that yuvConversionSetting takes
 * ZM_YUV_CONVERSION from the environment the process starts with.
 */
#include "core/YuvConversion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using ::testing::HasSubstr;

TEST(YuvConversionTest, ParseTable) {
    struct Case {
        const char* value;
        int32_t algorithm;
        int32_t range;
        const char* complaint;  // expected part of the complaints, or "" for none
    } cases[] = {
        {nullptr, 0, 0, ""},
        {"", 4, 2, ""},
        {"VideoSafe;OLD", 1, 1, ""},
        {"fullrange,tuskov", 5, 2, ""},
        {"  vemra422i ,, ;videosafe ", 9, 1, ""},
        {"yuv", 2, 2, ""},
        {"old", 0, 0, "old algorithm can only work with videosafe range "},
        {"reffast, reference", 0, 0, "YUV conversion algorithm specified more than once"},
        {"fullrange videosafe", 0, 0, "YUV conversion range specified more than once"},
        {"fullrange xyz", 0, 0, "invalid value xyz "},
        {"fullrange xyz", 0, 0, "invalid entries in fullrange xyz "},
    };
    // Tokens may be split by semicolons, commas or spaces, in any letter case, and empty tokens
    // are skipped. An unset value and an empty one give different settings. Every value that draws
    // a complaint leaves algorithm and range at 0. The two xyz cases check two parts of one
    // complaint text.
    for (const Case& c : cases) {
        const YuvConversionSetting setting = parseYuvConversion(c.value);
        const char* shown = c.value ? c.value : "(unset)";
        EXPECT_EQ(setting.algorithm, c.algorithm) << shown;
        EXPECT_EQ(setting.range, c.range) << shown;
        if (*c.complaint) {
            EXPECT_THAT(setting.complaints, HasSubstr(c.complaint)) << shown;
        } else {
            EXPECT_EQ(setting.complaints, "") << shown;
        }
    }
}

TEST(YuvConversionTest, ReadOnceWhenTheLibraryLoads) {
    // The threadsafe style runs the death-test child as a fresh run of the test binary, so the
    // setting is read again with the variable set below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("ZM_YUV_CONVERSION", "videosafe;reference", 1);
    // The child's exit code is 0 only if the setting matches, which carries the result back to the
    // parent.
    EXPECT_EXIT(
        {
            const YuvConversionSetting& setting = yuvConversionSetting();
            std::exit(setting.algorithm == 3 && setting.range == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Removed so later tests see the variable unset.
    unsetenv("ZM_YUV_CONVERSION");
}

}  // namespace
