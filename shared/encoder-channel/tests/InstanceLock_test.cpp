/*
 * Tests InstanceLock, the file lock that decides who owns a channel's names. It checks where the
 * lock file lives and with what mode, that only one holder exists at a time, and that letting go
 * removes the file. It also checks that a killed holder loses the lock and that unusable or
 * foreign lock files are reported with a state and a reason text.
 */
#include "encoder-channel/InstanceLock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "encoder-channel/tests/support/ChannelTestEnvironment.h"
#include "encoder-channel/tests/support/OtherUser.h"

namespace {

// The lock guards the channel's names, so it lives where they do, whatever the session says.
TEST(InstanceLockTest, TheLockFileSitsBesideTheChannelNames) {
    ChannelTestEnvironment environment;
    // The runtime directory is pointed somewhere else, yet the path below stays under /dev/shm.
    setenv("XDG_RUNTIME_DIR", environment.Directory().c_str(), 1);
    // The default suffix is "AlreadyRunning"; kExportSuffix gives "InUse".
    EXPECT_EQ(InstanceLock("Mordane").Path(), "/dev/shm/MordaneAlreadyRunning");
    EXPECT_EQ(InstanceLock("Mordane", InstanceLock::kExportSuffix).Path(), "/dev/shm/MordaneInUse");
    InstanceLock lock(environment.ChannelName());
    ASSERT_EQ(lock.TryAcquire(), InstanceLock::State::Acquired);
    struct stat status {};
    ASSERT_EQ(stat(lock.Path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    unsetenv("XDG_RUNTIME_DIR");
}

TEST(InstanceLockTest, OneHolderAtATime) {
    ChannelTestEnvironment environment;
    InstanceLock first(environment.ChannelName());
    InstanceLock second(environment.ChannelName());
    ASSERT_EQ(first.TryAcquire(), InstanceLock::State::Acquired);
    EXPECT_EQ(second.TryAcquire(), InstanceLock::State::HeldElsewhere);
    // A bounded wait gets the same refusal while the first holder keeps the lock.
    EXPECT_EQ(second.AcquireWithin(20), InstanceLock::State::HeldElsewhere);
    first.Release();
    EXPECT_EQ(second.TryAcquire(), InstanceLock::State::Acquired);
}

// The holder removes its file as it lets go; a locker that opened the file before that takes the
// lock only on the name's new file, so two holders never think they hold it at once.
TEST(InstanceLockTest, LettingGoRemovesTheFileAndALateLockerTakesTheNewOne) {
    ChannelTestEnvironment environment;
    InstanceLock first(environment.ChannelName());
    InstanceLock late(environment.ChannelName());
    ASSERT_EQ(first.TryAcquire(), InstanceLock::State::Acquired);
    // `late` has opened the file while `first` still holds it.
    ASSERT_EQ(late.TryAcquire(), InstanceLock::State::HeldElsewhere);
    first.Release();
    EXPECT_NE(access(first.Path().c_str(), F_OK), 0);

    // `late` now gets the lock on the file that now carries the name, which the next check finds
    // present.
    ASSERT_EQ(late.TryAcquire(), InstanceLock::State::Acquired);
    EXPECT_EQ(access(late.Path().c_str(), F_OK), 0);
    InstanceLock third(environment.ChannelName());
    EXPECT_EQ(third.TryAcquire(), InstanceLock::State::HeldElsewhere);
    // One that holds the removed file never counts as holding the lock.
    ASSERT_EQ(unlink(late.Path().c_str()), 0);
    EXPECT_EQ(third.TryAcquire(), InstanceLock::State::Acquired);
}

TEST(InstanceLockTest, AKilledHolderLetsGo) {
    ChannelTestEnvironment environment;
    // The pipe tells the parent that the child holds the lock before the parent tries to take it.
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
        // The child sleeps holding the lock until it is killed, so it never releases the lock
        // itself.
        pause();
        _exit(0);
    }
    char state = 0;
    ASSERT_EQ(read(ready[0], &state, 1), 1);
    ASSERT_EQ(state, 'y');
    InstanceLock lock(environment.ChannelName());
    EXPECT_EQ(lock.TryAcquire(), InstanceLock::State::HeldElsewhere);
    // SIGKILL runs no cleanup in the child, so the lock is let go only because the process ended.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(lock.TryAcquire(), InstanceLock::State::Acquired);
    close(ready[0]);
    close(ready[1]);
}

TEST(InstanceLockTest, AFileThatCannotBeOpenedLeavesTheStateUnknown) {
    // The name puts the lock file in a directory under /dev/shm that does not exist, so opening
    // fails and the state is Unavailable, not HeldElsewhere.
    InstanceLock lock("missing/folder");
    EXPECT_EQ(lock.TryAcquire(), InstanceLock::State::Unavailable);
    EXPECT_EQ(lock.Reason(),
              "cannot open lock file /dev/shm/missing/folderAlreadyRunning: No such file or "
              "directory");
}

TEST(InstanceLockTest, LockFilesOthersMayOpenAreRefused) {
    ChannelTestEnvironment environment;
    InstanceLock lock(environment.ChannelName());
    // The file is created 0600 and then given 0666 with fchmod, so the umask cannot strip the bits
    // other users need.
    const int fd = open(lock.Path().c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchmod(fd, 0666), 0);
    close(fd);
    EXPECT_EQ(lock.TryAcquire(), InstanceLock::State::Foreign);
    EXPECT_EQ(lock.Reason(), "lock file " + lock.Path() + " may be opened by other users");
}

TEST(InstanceLockTest, AnotherUsersLockFileIsRefusedAtOnce) {
    if (!CanActAsOtherUser()) {
        GTEST_SKIP() << kNeedsRootToActAsOtherUser;
    }
    ChannelTestEnvironment environment;
    InstanceLock lock(environment.ChannelName());
    const std::string path = lock.Path();
    // The other user's process creates the file and holds an exclusive flock on it; true means
    // both worked.
    ASSERT_TRUE(RunAsOtherUser([&] {
        const int fd = open(path.c_str(), O_CREAT | O_RDWR, 0600);
        return fd >= 0 && flock(fd, LOCK_EX) == 0;
    }));
    EXPECT_EQ(lock.TryAcquire(), InstanceLock::State::Foreign);
    EXPECT_EQ(lock.Reason(), "lock file " + path + " belongs to another user");
}

}  // namespace
