/*
 * Tests the key store and state words on a host rooted at the fixture's home_ directory. Keys are
 * written as name=value lines to host-keys.cfg under Settings and read back after
 * set_host_directory starts a new session; keys or values that would break that line format are
 * refused, as is any use with an empty host directory.
 */
#include "host/Config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "driver/HostTest.h"
#include "standin/StandinHost.h"

namespace {

class ConfigTest : public StandinHostTest {
protected:
    // Reads the key file into one string, so tests can compare the exact lines written.
    std::string key_file() const {
        std::ifstream file(standin::key_file_path());
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
};

TEST_F(ConfigTest, KeysLiveInTheKeyFileOfTheSettingsDirectory) {
    EXPECT_EQ(standin::key_file_path(), home_.path() + "/Settings/host-keys.cfg");
    // An unknown key gives null.
    EXPECT_EQ(qvrv_get_key("AmtCodec", nullptr), nullptr);
    ASSERT_TRUE(qvrv_set_key("AmtCodec", "720p/50 DNxHD 175"));
    ASSERT_TRUE(qvrv_set_key("QV_AMT_BIN_PATH", "/opt/toolkit/bin"));
    EXPECT_EQ(key_file(), "AmtCodec=720p/50 DNxHD 175\nQV_AMT_BIN_PATH=/opt/toolkit/bin\n");

    // A later session reads them back; configuration strings come from the same store.
    standin::set_host_directory(home_.path());
    EXPECT_STREQ(qvrv_get_key("AmtCodec", nullptr), "720p/50 DNxHD 175");
    // Passing a buffer copies the value into it and returns that same buffer.
    char buffer[QVRV_VALUE_MAX];
    EXPECT_EQ(qvrv_get_key("AmtCodec", buffer), buffer);
    EXPECT_STREQ(buffer, "720p/50 DNxHD 175");
    EXPECT_STREQ(srv_get_configstr("QV_AMT_BIN_PATH", "Path", true), "/opt/toolkit/bin");
    EXPECT_EQ(srv_get_configstr("QV_AMT_ENCODE_DEBUG", nullptr, false), nullptr);
}

TEST_F(ConfigTest, TextsThatWouldBreakTheFileAreRefused) {
    struct Case {
        const char* key;
        const char* value;
    } cases[] = {{"", "x"},       {"a=b", "x"},   {"line\nbreak", "x"}, {"key", "two\nlines"},
                 {"key", "cr\r"}, {nullptr, "x"}, {"key", nullptr}};
    // The cases cover an empty key, '=' in a key, a line break or carriage return, and null key or
    // value; a value may still contain '='.
    for (const Case& c : cases) {
        EXPECT_FALSE(qvrv_set_key(c.key, c.value)) << (c.key ? c.key : "null");
    }
    EXPECT_TRUE(qvrv_set_key("key", "a=b c"));
    standin::set_host_directory(home_.path());
    EXPECT_STREQ(qvrv_get_key("key", nullptr), "a=b c");

    // An empty host directory leaves no key file, so setting fails and getting gives null.
    standin::set_host_directory("");
    EXPECT_FALSE(qvrv_set_key("key", "value"));
    EXPECT_EQ(qvrv_get_key("key", nullptr), nullptr);
}

TEST_F(ConfigTest, StateWords) {
    // State words default to 0, and set_state changes only the index given.
    EXPECT_EQ(qvrv_state(7), 0);
    standin::set_state(7, 0x102);
    EXPECT_EQ(qvrv_state(7), 0x102);
    EXPECT_EQ(qvrv_state(6), 0);
}

}  // namespace
