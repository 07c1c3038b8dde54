#include "encoder-channel/MordaneShMem.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "encoder-channel/tests/support/ChannelTestEnvironment.h"

namespace {

int viewsOf(const std::string& channel) {
    std::ifstream maps("/proc/self/maps");
    const std::string object = "/dev/shm" + ShMem::MappingName(channel);
    int views = 0;
    for (std::string line; std::getline(maps, line);) {
        views += line.find(object) != std::string::npos ? 1 : 0;
    }
    return views;
}

TEST(MordaneShMemTest, TheChannelIsMordaneUnlessATestNamesItsOwn) {
    EXPECT_EQ(MordaneShMem::ChannelName(), "Mordane");
    ChannelTestEnvironment environment;
    EXPECT_EQ(MordaneShMem::ChannelName(), environment.ChannelName());
}

TEST(MordaneShMemTest, DestroyReleasesTheViewAndTheNextInstanceIsFresh) {
    ChannelTestEnvironment environment;
    ShMem* first = MordaneShMem::GetInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(MordaneShMem::GetInstance(), first);
    EXPECT_EQ(first->Name(), environment.ChannelName());
    ASSERT_TRUE(first->Create(ENCODE_MAPPING_SIZE));
    ASSERT_TRUE(first->Create(ENCODE_MAPPING_SIZE));
    EXPECT_EQ(viewsOf(environment.ChannelName()), 1);

    MordaneShMem::Destroy();
    EXPECT_EQ(viewsOf(environment.ChannelName()), 0);
    ShMem* second = MordaneShMem::GetInstance();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->IsMapped());
    MordaneShMem::Destroy();
}

}  // namespace
