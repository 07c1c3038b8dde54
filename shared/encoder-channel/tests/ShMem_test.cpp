#include "encoder-channel/ShMem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "encoder-channel/tests/support/ChannelTestEnvironment.h"
#include "encoder-channel/InstanceLock.h"
#include "encoder-channel/ShMemAutoLock.h"

namespace {

int eventValue(const std::string& name) {
    sem_t* event = sem_open(name.c_str(), 0);
    if (event == SEM_FAILED) {
        return -1;
    }
    int value = -1;
    sem_getvalue(event, &value);
    sem_close(event);
    return value;
}

void setEvent(const std::string& name) {
    sem_t* event = sem_open(name.c_str(), O_CREAT, 0600, 0);
    ASSERT_NE(event, SEM_FAILED);
    sem_post(event);
    sem_close(event);
}

// A mapping as another process would have left it, with `fill` in its first byte of data.
void makeMapping(const std::string& channel, size_t size, mode_t mode, uint8_t fill) {
    const int fd = shm_open(ShMem::MappingName(channel).c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchmod(fd, mode), 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    ASSERT_EQ(pwrite(fd, &fill, 1, ENCODE_REQUEST_SIZE), 1);
    close(fd);
}

bool mappingExists(const std::string& channel, struct stat* status = nullptr) {
    const int fd = shm_open(ShMem::MappingName(channel).c_str(), O_RDONLY, 0);
    if (fd < 0) {
        return false;
    }
    struct stat ignored {};
    fstat(fd, status != nullptr ? status : &ignored);
    close(fd);
    return true;
}

TEST(ShMemTest, CreateMakesAPrivateMappingOfTheWholeSize) {
    ChannelTestEnvironment environment;
    ShMem client(environment.ChannelName());
    ASSERT_TRUE(client.Create(ENCODE_MAPPING_SIZE));

    struct stat status {};
    ASSERT_TRUE(mappingExists(environment.ChannelName(), &status));
    EXPECT_EQ(static_cast<size_t>(status.st_size), ENCODE_MAPPING_SIZE);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(client.DataArea(), reinterpret_cast<uint8_t*>(client.Record()) + 1024);
    EXPECT_EQ(client.DataAreaSize(), ENCODE_DATA_SIZE);
}

TEST(ShMemTest, CreateReplacesStaleNamesWhenNoServerHoldsTheLock) {
    ChannelTestEnvironment environment;
    const std::string& name = environment.ChannelName();
    makeMapping(name, 4096, 0600, 0xab);
    setEvent(ShMem::StartEventName(name));
    setEvent(ShMem::DoneEventName(name));

    ShMem client(name);
    ASSERT_TRUE(client.Create(ENCODE_MAPPING_SIZE));
    EXPECT_EQ(client.DataArea()[0], 0);
    EXPECT_EQ(eventValue(ShMem::StartEventName(name)), 0);
    EXPECT_EQ(eventValue(ShMem::DoneEventName(name)), 0);
}

TEST(ShMemTest, CreateKeepsTheNamesOfALiveServerButResetsItsEvents) {
    ChannelTestEnvironment environment;
    const std::string& name = environment.ChannelName();
    InstanceLock server(name);
    ASSERT_EQ(server.TryAcquire(), InstanceLock::State::Acquired);
    makeMapping(name, ENCODE_MAPPING_SIZE, 0600, 0xab);
    setEvent(ShMem::StartEventName(name));
    setEvent(ShMem::DoneEventName(name));

    ShMem client(name);
    ASSERT_TRUE(client.Create(ENCODE_MAPPING_SIZE));
    EXPECT_EQ(client.DataArea()[0], 0xab);
    EXPECT_EQ(eventValue(ShMem::StartEventName(name)), 0);
    EXPECT_EQ(eventValue(ShMem::DoneEventName(name)), 0);
}

TEST(ShMemTest, MappingsOthersMayOpenAreRefused) {
    ChannelTestEnvironment environment;
    const std::string& name = environment.ChannelName();
    InstanceLock server(name);
    ASSERT_EQ(server.TryAcquire(), InstanceLock::State::Acquired);
    makeMapping(name, ENCODE_MAPPING_SIZE, 0644, 0);

    ShMem client(name);
    EXPECT_FALSE(client.Create(ENCODE_MAPPING_SIZE));
    ShMem serverSide(name);
    EXPECT_FALSE(serverSide.Open());
}

TEST(ShMemTest, OpenNeedsTheWholeMapping) {
    ChannelTestEnvironment environment;
    const std::string& name = environment.ChannelName();
    ShMem server(name);
    EXPECT_FALSE(server.Open());
    makeMapping(name, 4096, 0600, 0);
    EXPECT_FALSE(server.Open());
    EXPECT_FALSE(server.IsMapped());
    makeMapping(name, ENCODE_MAPPING_SIZE, 0600, 0x5a);
    ASSERT_TRUE(server.Open());
    EXPECT_EQ(server.DataArea()[0], 0x5a);
    EXPECT_EQ(server.DataAreaSize(), ENCODE_DATA_SIZE);
}

TEST(ShMemTest, RequestStepsOutOfOrderAreRefused) {
    ChannelTestEnvironment environment;
    ShMem client(environment.ChannelName());
    EXPECT_FALSE(client.BeginRequest(ENCODE_INIT));
    ASSERT_TRUE(client.Create(ENCODE_MAPPING_SIZE));
    EXPECT_FALSE(client.SignalStart());
    EXPECT_FALSE(client.WaitForDone(0));
    EXPECT_TRUE(client.BeginRequest(ENCODE_INIT));
}

TEST(ShMemTest, InvalidNamesGiveNoEvents) {
    ChannelTestEnvironment environment;
    const std::string names[] = {"", "a/b", std::string(ShMem::kMaxNameLength + 1, 'n')};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ShMem channel(name);
        EXPECT_FALSE(channel.HasEvents());
        EXPECT_FALSE(channel.Create(ENCODE_MAPPING_SIZE));
        EXPECT_FALSE(channel.Open());
    }
    const std::string longest =
        environment.ChannelName() +
        std::string(ShMem::kMaxNameLength - environment.ChannelName().size(), 'n');
    {
        ShMem channel(longest);
        EXPECT_TRUE(channel.HasEvents());
    }
    sem_unlink(ShMem::StartEventName(longest).c_str());
    sem_unlink(ShMem::DoneEventName(longest).c_str());
}

TEST(ShMemTest, LockRefusesRecursionAndForeignUnlocks) {
    ChannelTestEnvironment environment;
    ShMem channel(environment.ChannelName());
    EXPECT_FALSE(channel.Unlock());
    ASSERT_TRUE(channel.Lock());
    EXPECT_FALSE(channel.Lock());
    bool foreignUnlock = true;
    std::thread([&] { foreignUnlock = channel.Unlock(); }).join();
    EXPECT_FALSE(foreignUnlock);
    EXPECT_TRUE(channel.Unlock());
    EXPECT_FALSE(channel.Unlock());
}

TEST(ShMemTest, AutoLockReleasesOnceAndNotAfterAnEarlyUnlock) {
    ChannelTestEnvironment environment;
    ShMem channel(environment.ChannelName());
    {
        ShMemAutoLock lock(&channel);
        EXPECT_TRUE(lock.IsLocked());
    }
    EXPECT_TRUE(channel.Lock());
    EXPECT_TRUE(channel.Unlock());

    auto* doomed = new ShMem(environment.ChannelName());
    {
        ShMemAutoLock lock(doomed);
        EXPECT_TRUE(lock.Unlock());
        EXPECT_FALSE(lock.Unlock());
        delete doomed;
    }
    const ShMemAutoLock none(nullptr);
    EXPECT_FALSE(none.IsLocked());
}

TEST(ShMemTest, DestroyRemovesNamesOnlyWhenNoServerCanUseThem) {
    ChannelTestEnvironment environment;
    const std::string& name = environment.ChannelName();
    {
        ShMem client(name);
        ASSERT_TRUE(client.Create(ENCODE_MAPPING_SIZE));
    }
    EXPECT_FALSE(mappingExists(name));

    InstanceLock server(name);
    ASSERT_EQ(server.TryAcquire(), InstanceLock::State::Acquired);
    {
        ShMem client(name);
        ASSERT_TRUE(client.Create(ENCODE_MAPPING_SIZE));
    }
    EXPECT_TRUE(mappingExists(name));
}

}  // namespace
