/*
 * Tests MordaneShMem, which picks the channel name and keeps one ShMem for the process. The name
 * is "Mordane" unless a test environment names its own. GetInstance hands back the same object
 * until Destroy, which must also drop that object's view of the mapping. viewsOf counts the
 * process's views of the mapping through /proc/self/maps.
 */
#include "encoder-channel/MordaneShMem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "encoder-channel/tests/support/ChannelTestEnvironment.h"

namespace {

// Counts the lines of /proc/self/maps that name the channel's shared memory object, one per mapped
// region.
int viewsOf(const std::string& channel) {
    std::ifstream maps("/proc/self/maps");
    // On Linux, POSIX shared memory objects appear as files under /dev/shm, so "/ShMem_<name>"
    // shows up as /dev/shm/ShMem_<name>.
    const std::string object = "/dev/shm" + ShMem::MappingName(channel);
    int views = 0;
    for (std::string line; std::getline(maps, line);) {
        views += line.find(object) != std::string::npos ? 1 : 0;
    }
    return views;
}

// Clears the test channel variable for one test and gives the caller's value
// back afterwards, so that the test sees the process as no test had named a
// channel.
class WithoutTestChannel {
public:
    // Keeps the caller's value, if there is one, before clearing it.
    WithoutTestChannel() {
        if (const char* value = std::getenv(kVariable)) {
            saved_ = value;
        }
        unsetenv(kVariable);
    }
    // Puts the saved value back; with none saved, the variable stays unset.
    ~WithoutTestChannel() {
        if (saved_) {
            setenv(kVariable, saved_->c_str(), 1);
        } else {
            unsetenv(kVariable);
        }
    }
    WithoutTestChannel(const WithoutTestChannel&) = delete;
    WithoutTestChannel& operator=(const WithoutTestChannel&) = delete;

private:
    static constexpr const char* kVariable = "MORDANE_TEST_CHANNEL";
    std::optional<std::string> saved_;
};

TEST(MordaneShMemTest, TheChannelIsMordaneUnlessATestNamesItsOwn) {
    const WithoutTestChannel callersChannelPutAside;
    EXPECT_EQ(MordaneShMem::ChannelName(), "Mordane");
    {
        // While a ChannelTestEnvironment lives, ChannelName gives that environment's name.
        ChannelTestEnvironment environment;
        EXPECT_EQ(MordaneShMem::ChannelName(), environment.ChannelName());
    }
    EXPECT_EQ(MordaneShMem::ChannelName(), "Mordane");
}

TEST(MordaneShMemTest, DestroyReleasesTheViewAndTheNextInstanceIsFresh) {
    ChannelTestEnvironment environment;
    ShMem* first = MordaneShMem::GetInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(MordaneShMem::GetInstance(), first);
    EXPECT_EQ(first->Name(), environment.ChannelName());
    ASSERT_TRUE(first->Create(ENCODE_MAPPING_SIZE));
    // A second Create on the same object must leave a single view, not add another.
    ASSERT_TRUE(first->Create(ENCODE_MAPPING_SIZE));
    EXPECT_EQ(viewsOf(environment.ChannelName()), 1);

    MordaneShMem::Destroy();
    EXPECT_EQ(viewsOf(environment.ChannelName()), 0);
    ShMem* second = MordaneShMem::GetInstance();
    ASSERT_NE(second, nullptr);
    // The object GetInstance hands out after Destroy starts unmapped.
    EXPECT_FALSE(second->IsMapped());
    // Destroyed again, so no instance is left over for later tests.
    MordaneShMem::Destroy();
}

}  // namespace
