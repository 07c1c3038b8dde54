/*
 * Tests ShMem in one process against real POSIX objects. Create is checked for size, mode, layout
 * and fresh names, and for refusing a second export or a server whose export has ended. Open must
 * get a whole mapping of the user's own. Other checks cover objects of other users, refused
 * request steps, waits cut short by a StillThere check, name limits, the channel lock and
 * ShMemAutoLock, and when names are removed. Each test runs in a ChannelTestEnvironment, which
 * gives it a channel name; ChannelLeftovers lists what remains under that name.
 */
#include "encoder-channel/ShMem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "encoder-channel/tests/support/ChannelTestEnvironment.h"
#include "encoder-channel/tests/support/OtherUser.h"
#include "encoder-channel/InstanceLock.h"
#include "encoder-channel/ShMemAutoLock.h"

namespace {

// Opens an existing semaphore without creating it and reads its count; -1 means it does not exist.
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

// Creates the semaphore if needed and posts it once, so it is left set, as a stale event would be.
void setEvent(const std::string& name) {
    sem_t* event = sem_open(name.c_str(), O_CREAT, 0600, 0);
    ASSERT_NE(event, SEM_FAILED);
    sem_post(event);
    sem_close(event);
}

// A mapping as another process would have left it, with `fill` in its first byte of data.
void makeMapping(const std::string& channel, size_t size, mode_t mode, uint8_t fill) {
    // Created 0600 and then given `mode` with fchmod, so the umask cannot alter the mode under
    // test.
    const int fd = shm_open(ShMem::MappingName(channel).c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchmod(fd, mode), 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    // `fill` goes to offset ENCODE_REQUEST_SIZE, the first data byte, so a test can tell an old
    // mapping from a fresh one.
    ASSERT_EQ(pwrite(fd, &fill, 1, ENCODE_REQUEST_SIZE), 1);
    close(fd);
}

// True when the mapping's name opens; `status` receives its fstat.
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
    // The data area starts 1024 bytes into the mapping, right after the record.
    EXPECT_EQ(client.DataArea(), reinterpret_cast<uint8_t*>(client.Record()) + 1024);
    EXPECT_EQ(client.DataAreaSize(), ENCODE_DATA_SIZE);
}

TEST(ShMemTest, CreateReplacesStaleNamesWhenNoServerHoldsTheLock) {
    ChannelTestEnvironment environment;
    const std::string& name = environment.ChannelName();
    // A stale small mapping and two set events are left while no lock is held.
    makeMapping(name, 4096, 0600, 0xab);
    setEvent(ShMem::StartEventName(name));
    setEvent(ShMem::DoneEventName(name));

    ShMem client(name);
    ASSERT_TRUE(client.Create(ENCODE_MAPPING_SIZE));
    // The fresh mapping reads 0 where the stale one had 0xab, and both events start at 0.
    EXPECT_EQ(client.DataArea()[0], 0);
    EXPECT_EQ(eventValue(ShMem::StartEventName(name)), 0);
    EXPECT_EQ(eventValue(ShMem::DoneEventName(name)), 0);
}

// A server that holds the channel while no export does has outlived the export that started it:
// the next export waits for it to end, never talks to it, and starts on fresh names.
TEST(ShMemTest, CreateNeverUsesTheNamesOfAServerWhoseExportHasEnded) {
    ChannelTestEnvironment environment;
    const std::string& name = environment.ChannelName();
    // The test holds the server's lock itself, as a running server would while no export holds the
    // channel.
    InstanceLock server(name);
    ASSERT_EQ(server.TryAcquire(), InstanceLock::State::Acquired);
    makeMapping(name, ENCODE_MAPPING_SIZE, 0600, 0xab);
    setEvent(ShMem::StartEventName(name));
    {
        ShMem client(name);
        const auto started = std::chrono::steady_clock::now();
        // Create waits the whole kEndedExportServerWaitMs (3000 ms) for the server to end, then
        // fails.
        EXPECT_FALSE(client.Create(ENCODE_MAPPING_SIZE));
        EXPECT_GE(std::chrono::steady_clock::now() - started,
                  std::chrono::milliseconds(ShMem::kEndedExportServerWaitMs));
        EXPECT_EQ(client.LastError(),
                  "an encoder process whose export has ended still holds the channel");
    }
    // The start event is still set, so the failed Create left the server's names untouched.
    EXPECT_EQ(eventValue(ShMem::StartEventName(name)), 1);

    // The lock is released after 200 ms, well within the 3000 ms wait, so the next Create succeeds
    // once the server ends.
    std::thread ending([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        server.Release();
    });
    ShMem client(name);
    EXPECT_TRUE(client.Create(ENCODE_MAPPING_SIZE));
    ending.join();
    ASSERT_TRUE(client.IsMapped());
    // The data byte is 0, not 0xab, and the start event is clear, so Create made new names rather
    // than reusing the old ones.
    EXPECT_EQ(client.DataArea()[0], 0);
    EXPECT_EQ(eventValue(ShMem::StartEventName(name)), 0);
}

// The names are one per machine: a second export is refused at once and leaves the first one's
// objects as they were.
TEST(ShMemTest, ASecondExportIsRefusedAtOnce) {
    ChannelTestEnvironment environment;
    const std::string& name = environment.ChannelName();
    ShMem first(name);
    // `first` now holds the export's lock until it is destroyed.
    ASSERT_TRUE(first.Create(ENCODE_MAPPING_SIZE));
    first.DataArea()[0] = 0x5a;
    setEvent(ShMem::StartEventName(name));
    {
        ShMem second(name);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(second.Create(ENCODE_MAPPING_SIZE));
        // The refusal comes within a second, with no wait like the 3000 ms one given to an ended
        // export's server.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        EXPECT_EQ(second.LastError(), "the encoder channel is in use by another export");
    }
    // The first export's data, set event and mapping are left as they were.
    EXPECT_EQ(first.DataArea()[0], 0x5a);
    EXPECT_EQ(eventValue(ShMem::StartEventName(name)), 1);
    EXPECT_TRUE(mappingExists(name));
}

// Whoever made an object of the channel removes it when done, a failed creation included.
TEST(ShMemTest, NothingIsLeftBehind) {
    const struct {
        const char* what;
        std::function<void(ShMem&)> use;
    } cases[] = {
        {"never created", [](ShMem&) {}},
        {"created", [](ShMem& channel) { EXPECT_TRUE(channel.Create(ENCODE_MAPPING_SIZE)); }},
        {"created twice",
         [](ShMem& channel) {
             EXPECT_TRUE(channel.Create(ENCODE_MAPPING_SIZE));
             EXPECT_TRUE(channel.Create(ENCODE_MAPPING_SIZE));
         }},
        {"failed create",
         [](ShMem& channel) {
             // The size is larger than any off_t, so Create must fail. Leftovers are checked at
             // once, before the destructor could clean up.
             EXPECT_FALSE(channel.Create(uint64_t(INT64_MAX) + 2));
             EXPECT_EQ(ChannelLeftovers(channel.Name()), std::vector<std::string>());
         }},
    };
    // Each case gets its own environment, so one case's leftovers cannot hide another's.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChannelTestEnvironment environment;
        {
            ShMem channel(environment.ChannelName());
            c.use(channel);
        }
        EXPECT_EQ(ChannelLeftovers(environment.ChannelName()), std::vector<std::string>());
    }
}

// The server refuses such a mapping; a client makes its own in its place.
TEST(ShMemTest, MappingsOthersMayOpenAreRefused) {
    ChannelTestEnvironment environment;
    const std::string& name = environment.ChannelName();
    // Mode 0644 lets other users read the mapping.
    makeMapping(name, ENCODE_MAPPING_SIZE, 0644, 0);
    ShMem serverSide(name);
    EXPECT_FALSE(serverSide.Open());

    ShMem client(name);
    // The client replaces the open mapping with its own 0600 one, which the server then accepts.
    ASSERT_TRUE(client.Create(ENCODE_MAPPING_SIZE));
    struct stat status {};
    ASSERT_TRUE(mappingExists(name, &status));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_TRUE(serverSide.Open());
}

// Another user's objects under the channel's names could replay requests into our export or read
// its frames: each is refused at once, with a text that says which.
TEST(ShMemTest, AnotherUsersObjectsAreRefused) {
    if (!CanActAsOtherUser()) {
        GTEST_SKIP() << kNeedsRootToActAsOtherUser;
    }
    // eventsRefused marks cases where construction alone already fails to open the events;
    // `expected` is the LastError text.
    struct Case {
        const char* what;
        std::function<std::string(const std::string&)> object;  // made by the other user
        bool eventsRefused;
        std::string expected;  // with <name> for the channel's name
    } cases[] = {
        {"start event",
         [](const std::string& name) {
             // The start event is made 0666 and the done event 0600: both are refused as another
             // user's, whatever their mode.
             sem_t* event = sem_open(ShMem::StartEventName(name).c_str(), O_CREAT, 0666, 0);
             return event != SEM_FAILED ? "" : "no semaphore";
         },
         true, "semaphore /ShMem_<name>_Start belongs to another user"},
        {"done event",
         [](const std::string& name) {
             sem_t* event = sem_open(ShMem::DoneEventName(name).c_str(), O_CREAT, 0600, 0);
             return event != SEM_FAILED ? "" : "no semaphore";
         },
         true, "semaphore /ShMem_<name>_Done belongs to another user"},
        {"lock",
         [](const std::string& name) {
             const int fd = open(InstanceLock(name).Path().c_str(), O_CREAT | O_RDWR, 0600);
             return fd >= 0 && flock(fd, LOCK_EX) == 0 ? "" : "no lock";
         },
         false, "lock file /dev/shm/<name>AlreadyRunning belongs to another user"},
        {"mapping",
         [](const std::string& name) {
             const int fd = shm_open(ShMem::MappingName(name).c_str(), O_CREAT | O_RDWR, 0666);
             return fd >= 0 && ftruncate(fd, ENCODE_MAPPING_SIZE) == 0 ? "" : "no mapping";
         },
         false, "mapping /ShMem_<name> belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChannelTestEnvironment environment;
        const std::string& name = environment.ChannelName();
        // The object is made in another user's process; an empty string from `object` means it was
        // made.
        ASSERT_TRUE(RunAsOtherUser([&] { return c.object(name).empty(); }));
        std::string expected = c.expected;
        // "<name>" is six characters long and is replaced by the channel's name.
        expected.replace(expected.find("<name>"), 6, name);
        ShMem channel(name);
        EXPECT_EQ(channel.HasEvents(), !c.eventsRefused);
        if (c.eventsRefused) {
            EXPECT_EQ(channel.LastError(), expected);
            continue;
        }
        // Root may remove another user's names, so a client would make its own mapping: the
        // server's Open shows the check.
        ShMem server(name);
        // Root may remove another user's mapping and make its own, so the mapping check is shown
        // through the server's Open. The lock case goes through Create.
        if (std::string(c.what) == "mapping") {
            EXPECT_FALSE(server.Open());
            EXPECT_EQ(server.LastError(), expected);
        } else {
            EXPECT_FALSE(channel.Create(ENCODE_MAPPING_SIZE));
            EXPECT_EQ(channel.LastError(), expected);
        }
    }
}

TEST(ShMemTest, OpenNeedsTheWholeMapping) {
    ChannelTestEnvironment environment;
    const std::string& name = environment.ChannelName();
    ShMem server(name);
    // With no mapping at all, Open fails.
    EXPECT_FALSE(server.Open());
    makeMapping(name, 4096, 0600, 0);
    // A 4096-byte mapping is too small: Open fails and leaves nothing mapped.
    EXPECT_FALSE(server.Open());
    EXPECT_FALSE(server.IsMapped());
    // At full size the mapping is accepted, and its data byte is visible through the view.
    makeMapping(name, ENCODE_MAPPING_SIZE, 0600, 0x5a);
    ASSERT_TRUE(server.Open());
    EXPECT_EQ(server.DataArea()[0], 0x5a);
    EXPECT_EQ(server.DataAreaSize(), ENCODE_DATA_SIZE);
}

TEST(ShMemTest, RequestStepsOutOfOrderAreRefused) {
    ChannelTestEnvironment environment;
    ShMem client(environment.ChannelName());
    // Before Create nothing is mapped, so no request can begin.
    EXPECT_FALSE(client.BeginRequest(ENCODE_INIT));
    ASSERT_TRUE(client.Create(ENCODE_MAPPING_SIZE));
    // SignalStart needs a begun request, and WaitForDone a started one, even with a zero wait.
    EXPECT_FALSE(client.SignalStart());
    EXPECT_FALSE(client.WaitForDone(0));
    // Those refusals do not put the channel out of step.
    EXPECT_TRUE(client.BeginRequest(ENCODE_INIT));
}

// A side that has ended ends the other side's wait within a slice, not at its time-out; an answer
// already given still counts.
TEST(ShMemTest, WaitsEndWhenTheOtherSideHasEnded) {
    ChannelTestEnvironment environment;
    ShMem client(environment.ChannelName());
    ShMem server(environment.ChannelName());
    ASSERT_TRUE(client.Create(ENCODE_MAPPING_SIZE));
    // A StillThere check that reports the other side gone at its first look.
    const auto ended = [] { return false; };

    const auto started = std::chrono::steady_clock::now();
    // The server's wait has no time-out, so only the check can end it.
    EXPECT_FALSE(server.WaitForStart(ended));
    EXPECT_EQ(server.LastError(), "the client has ended");
    ASSERT_TRUE(client.BeginRequest(ENCODE_INIT) && client.SignalStart());
    EXPECT_FALSE(client.WaitForDone(ENCODE_DONE_TIMEOUT_MS, ended));
    EXPECT_EQ(client.LastError(), "the server has ended");
    // Both waits must end at the check, within two seconds rather than after a full time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));

    // The server opens the names the client's Create made, as one started after it does.
    ShMem answered(environment.ChannelName() + "a");
    ASSERT_TRUE(answered.Create(ENCODE_MAPPING_SIZE));
    ShMem answering(answered.Name());
    ASSERT_TRUE(answered.BeginRequest(ENCODE_INIT) && answered.SignalStart());
    // The server opens the mapping only after the start, like a server started after the client.
    ASSERT_TRUE(answering.WaitForStart([] { return true; }) && answering.Open());
    ASSERT_TRUE(answering.SignalDone());
    // The answer already given counts even though `ended` says the server is gone.
    EXPECT_TRUE(answered.WaitForDone(ENCODE_DONE_TIMEOUT_MS, ended));
}

TEST(ShMemTest, InvalidNamesGiveNoEvents) {
    ChannelTestEnvironment environment;
    // Refused names: empty, one with a slash, and one of 240 characters, one past kMaxNameLength.
    const std::string names[] = {"", "a/b", std::string(ShMem::kMaxNameLength + 1, 'n')};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ShMem channel(name);
        EXPECT_FALSE(channel.HasEvents());
        EXPECT_FALSE(channel.Create(ENCODE_MAPPING_SIZE));
        EXPECT_FALSE(channel.Open());
    }
    // Padded to exactly kMaxNameLength (239) characters, the longest name accepted.
    const std::string longest =
        environment.ChannelName() +
        std::string(ShMem::kMaxNameLength - environment.ChannelName().size(), 'n');
    {
        ShMem channel(longest);
        EXPECT_TRUE(channel.HasEvents());
    }
    // Construction made these two semaphores, so the test unlinks them itself.
    sem_unlink(ShMem::StartEventName(longest).c_str());
    sem_unlink(ShMem::DoneEventName(longest).c_str());
}

TEST(ShMemTest, LockRefusesRecursionAndForeignUnlocks) {
    ChannelTestEnvironment environment;
    ShMem channel(environment.ChannelName());
    // Unlock fails for a thread that does not hold the lock.
    EXPECT_FALSE(channel.Unlock());
    ASSERT_TRUE(channel.Lock());
    // A second Lock from the holding thread is refused instead of blocking forever.
    EXPECT_FALSE(channel.Lock());
    bool foreignUnlock = true;
    // Another thread cannot release the holder's lock.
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
    // The guard's destructor gave the lock back, so it can be taken again.
    EXPECT_TRUE(channel.Lock());
    EXPECT_TRUE(channel.Unlock());

    auto* doomed = new ShMem(environment.ChannelName());
    {
        ShMemAutoLock lock(doomed);
        EXPECT_TRUE(lock.Unlock());
        EXPECT_FALSE(lock.Unlock());
        // The channel is deleted after the early Unlock; the guard's destructor must not touch it.
        delete doomed;
    }
    // A null channel gives a guard that never held the lock.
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
    // No server held its lock, so destroying the client removed the mapping's name.
    EXPECT_FALSE(mappingExists(name));

    // A server started for the channel holds its lock: its names stay while it may use them.
    InstanceLock server(name);
    {
        ShMem client(name);
        ASSERT_TRUE(client.Create(ENCODE_MAPPING_SIZE));
        // The server's lock is taken while the client still lives.
        ASSERT_EQ(server.TryAcquire(), InstanceLock::State::Acquired);
    }
    // The mapping stays while the server may still use it, but the export's lock file is gone.
    EXPECT_TRUE(mappingExists(name));
    EXPECT_NE(access(InstanceLock(name, InstanceLock::kExportSuffix).Path().c_str(), F_OK), 0);
}

}  // namespace
