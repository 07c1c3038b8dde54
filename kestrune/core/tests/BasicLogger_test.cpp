/*
 * Checks the logger's line format, source prefixes, cut length, level switches and numbered
 * functions through a capture output shared by the tests of this file. The fixture turns every
 * level on and drains the capture before each test, so each test sees only its own lines. It turns
 * the levels back on afterwards in case a test switched them off. The numbering check needs a
 * process of its own, so it runs its body in a death-test child.
 */
#include "core/BasicLogger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/BasicLoggerInternal.h"
#include "core/ErrorObject.h"
#include "core/tests/LogCapture.h"

namespace {

using kestrune_test::body;
using kestrune_test::CaptureOutput;

class LoggerTest : public ::testing::Test {
protected:
    static CaptureOutput& capture() { return kestrune_test::sharedCapture(); }
    void SetUp() override {
        BasicLogger::instance()->setAllLevels(true);
        // Discards whatever earlier tests left in the shared capture.
        capture().take();
    }
    void TearDown() override { BasicLogger::instance()->setAllLevels(true); }
};

TEST_F(LoggerTest, LineHasTimeStampLevelTagAndText) {
    BasicLogger::instance()->warning("value %d", 42);
    const auto lines = capture().take();
    ASSERT_EQ(lines.size(), 1u);
    // One call gives one line: a dotted date, the time, the three-letter level tag, the text and a
    // newline.
    EXPECT_TRUE(std::regex_match(lines[0],
                                 std::regex(R"(\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d WAR: value 42\n)")))
        << lines[0];
}

TEST_F(LoggerTest, SourcePrefixes) {
    struct Case {
        int32_t kind;
        const char* name;
        const char* expected;
    } cases[] = {
        {0, "MemoryManager", "MemoryManager::y"},
        {1, "Gpu", "DEVICE::Gpu::y"},
        {2, "X", "UNKNOWN::X::y"},
        {-5, "X", "UNKNOWN::X::y"},
    };
    // Kind 0 puts the bare name before the text, kind 1 adds a DEVICE prefix, and any other kind,
    // negative ones too, gets UNKNOWN.
    for (const Case& c : cases) {
        ErrorObject(c.kind, c.name).error("%s", "y");
        const auto lines = capture().take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_THAT(lines[0], ::testing::HasSubstr(" ERR: "));
        EXPECT_EQ(body(lines[0]), c.expected);
    }
    std::string text = "handled";
    Oxel::fileLog.log(text);
    // log takes the text by reference and leaves it empty once logged.
    EXPECT_EQ(text, "");
    const auto lines = capture().take();
    ASSERT_EQ(lines.size(), 1u);
    // fileLog has no name, so its line starts with the two colons alone.
    EXPECT_EQ(body(lines[0]), "::handled");
}

TEST_F(LoggerTest, ConversionsInNamesAndTextsStayLiteral) {
    // The name holds conversions on purpose: names and ready-made strings are copied as text,
    // never read as a format.
    ErrorObject source(0, "node%n%s%d");
    source.message("%s", "ok");
    source.debug(std::string("already %n formatted %s"));
    std::string caught = "caught %n%s";
    Oxel::fileLog.log(caught);
    const auto lines = capture().take();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(body(lines[0]), "node%n%s%d::ok");
    EXPECT_EQ(body(lines[1]), "node%n%s%d::already %n formatted %s");
    EXPECT_EQ(body(lines[2]), "::caught %n%s");
}

TEST_F(LoggerTest, DispatchCutsAt511Characters) {
    const std::string text(600, 'q');
    BasicLogger::instance()->message("%s", text.c_str());
    ErrorObject(0, "N").message("%s", text.c_str());
    const auto lines = capture().take();
    ASSERT_EQ(lines.size(), 2u);
    // The 511-character cut applies to the whole body, source included: here it is N:: followed by
    // 508 characters.
    EXPECT_EQ(body(lines[0]), std::string(511, 'q'));
    EXPECT_EQ(body(lines[1]).size(), 511u);
}

TEST_F(LoggerTest, SwitchesSilenceLevelsAndSources) {
    BasicLogger* logger = BasicLogger::instance();
    logger->setAllLevels(false);
    logger->error("e");
    logger->debug("d");
    ErrorObject(0, "S").error("e");
    logWarning("w");
    // A false setAllLevels silences direct calls, named sources and the numbered functions alike.
    EXPECT_TRUE(capture().take().empty());

    logger->setAllLevels(true);
    // Each output has switches of its own: turning off the capture's error level drops the error
    // line while the warning still comes through.
    capture().setLevel(LOG_ERR, false);
    logger->error("e");
    logger->warning("w");
    const auto lines = capture().take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(body(lines[0]), "w");
}

TEST_F(LoggerTest, AddedOutputTakesTheLoggerSwitches) {
    BasicLogger* logger = BasicLogger::instance();
    logger->setAllLevels(false);
    // The logger keeps its outputs for the rest of the process.
    auto* late = new CaptureOutput();
    logger->addOutput(late);
    // An output added while all levels are off starts with them off, and the later setAllLevels
    // reaches it too.
    EXPECT_FALSE(late->levelOn(LOG_ERR));
    EXPECT_FALSE(late->levelOn(LOG_DBG));
    logger->setAllLevels(true);
    EXPECT_TRUE(late->levelOn(LOG_MSG));
}

TEST_F(LoggerTest, NumberedFunctionsShowTheLevelTwiceAndReturnFalse) {
    EXPECT_FALSE(logError("first %d", 1));
    EXPECT_FALSE(logWarning("second"));
    EXPECT_FALSE(logDebug("third"));
    const auto lines = capture().take();
    ASSERT_EQ(lines.size(), 3u);
    const std::regex numbered(R"(\[(\d+)\] (ERR|WAR|DBG): (.*))");
    std::smatch first, second, third;
    const std::string b0 = body(lines[0]), b1 = body(lines[1]), b2 = body(lines[2]);
    ASSERT_TRUE(std::regex_match(b0, first, numbered));
    ASSERT_TRUE(std::regex_match(b1, second, numbered));
    ASSERT_TRUE(std::regex_match(b2, third, numbered));
    // The body repeats the level tag after the number, so the whole line names the level twice.
    EXPECT_THAT(lines[0], ::testing::HasSubstr(" ERR: [" + first[1].str() + "] ERR: first 1"));
    EXPECT_THAT(lines[1], ::testing::HasSubstr(" WAR: [" + second[1].str() + "] WAR: second"));
    // Numbers are shared across the numbered functions and rise by one per call, whatever the
    // level.
    EXPECT_EQ(std::stol(second[1]), std::stol(first[1]) + 1);
    EXPECT_EQ(std::stol(third[1]), std::stol(first[1]) + 2);
}

TEST(LoggerProcessTest, NumberingStartsAtZeroInAFreshProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style runs the body in a fresh process, where no earlier test has advanced
    // the counter, so the first number must be 0.
    EXPECT_EXIT(
        {
            CaptureOutput* output = new CaptureOutput();
            BasicLogger::instance()->addOutput(output);
            logError("a");
            logWarning("b");
            const auto lines = output->take();
            const bool ok = lines.size() == 2 && body(lines[0]) == "[0] ERR: a" &&
                            body(lines[1]) == "[1] WAR: b";
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LoggerProcessTest, LineLengthSetting) {
    struct Case {
        const char* value;
        int32_t expected;
    } cases[] = {
        {nullptr, 512}, {"0", 512}, {"-4", 512}, {"abc", 512}, {"100", 100}, {"80x", 80},
    };
    // A missing, zero, negative or non-numeric setting gives 512; a leading number counts even
    // with text after it, as 80x gives 80.
    for (const Case& c : cases) {
        EXPECT_EQ(BasicLogger::parseLineLength(c.value), c.expected)
            << (c.value ? c.value : "unset");
    }
}

}  // namespace
