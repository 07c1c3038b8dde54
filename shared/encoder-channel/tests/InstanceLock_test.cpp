#include "encoder-channel/InstanceLock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

#include "encoder-channel/tests/support/ChannelTestEnvironment.h"

namespace {

TEST(InstanceLockTest, TheLockFileSitsInTheRuntimeDirectory) {
    ChannelTestEnvironment environment;
    EXPECT_EQ(InstanceLock("Mordane").Path(), environment.Directory() + "/MordaneAlreadyRunning");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(InstanceLock("Mordane").Path(), "/dev/shm/MordaneAlreadyRunning");
}

TEST(InstanceLockTest, OneHolderAtATime) {
    ChannelTestEnvironment environment;
    InstanceLock first(environment.ChannelName());
    InstanceLock second(environment.ChannelName());
    ASSERT_EQ(first.TryAcquire(), InstanceLock::State::Acquired);
    EXPECT_EQ(second.TryAcquire(), InstanceLock::State::HeldElsewhere);
    EXPECT_EQ(second.AcquireWithin(20), InstanceLock::State::HeldElsewhere);
    first.Release();
    EXPECT_EQ(second.TryAcquire(), InstanceLock::State::Acquired);
}

TEST(InstanceLockTest, AKilledHolderLetsGo) {
    ChannelTestEnvironment environment;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        InstanceLock lock(environment.ChannelName());
        const char state = lock.TryAcquire() == InstanceLock::State::Acquired ? 'y' : 'n';
        if (write(ready[1], &state, 1) != 1) {
            _exit(1);
        }
        pause();
        _exit(0);
    }
    char state = 0;
    ASSERT_EQ(read(ready[0], &state, 1), 1);
    ASSERT_EQ(state, 'y');
    InstanceLock lock(environment.ChannelName());
    EXPECT_EQ(lock.TryAcquire(), InstanceLock::State::HeldElsewhere);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(lock.TryAcquire(), InstanceLock::State::Acquired);
    close(ready[0]);
    close(ready[1]);
}

TEST(InstanceLockTest, AMissingDirectoryLeavesTheStateUnknown) {
    ChannelTestEnvironment environment;
    setenv("XDG_RUNTIME_DIR", environment.PathOf("missing").c_str(), 1);
    EXPECT_EQ(InstanceLock(environment.ChannelName()).TryAcquire(),
              InstanceLock::State::Unavailable);
}

}  // namespace
