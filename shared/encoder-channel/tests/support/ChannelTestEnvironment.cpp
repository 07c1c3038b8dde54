/*
 * Gives each test its own channel: a name unique to the process and the environment, exported so
 * that child processes see it, plus a fresh temporary directory. The destructor unlinks the
 * channel's shared-memory mapping, both semaphores and both lock files, using the names ShMem and
 * InstanceLock derive, then deletes the directory. ChannelLeftovers checks which of those five
 * names still exist as files under InstanceLock's directory, so a test can assert that a run
 * cleaned up after itself.
 */
#include "encoder-channel/tests/support/ChannelTestEnvironment.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include "encoder-channel/InstanceLock.h"
#include "encoder-channel/ShMem.h"

namespace {

// Shared by every environment in the process; the atomic increment keeps two environments from
// ever getting the same number, even when they are built on different threads.
std::atomic<int> environmentCount{0};

std::string makeDirectory() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") +
                          "/kestrune-channel-XXXXXX";
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, zero-terminated copy
    // rather than the string's own buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("cannot make a test directory from " + pattern);
    }
    return buffer.data();
}

}  // namespace

// For example, the second environment of process 4321 is named "MordaneTest4321n1". If
// makeDirectory throws, the variable is never set.
ChannelTestEnvironment::ChannelTestEnvironment()
    : channelName_("MordaneTest" + std::to_string(getpid()) + "n" +
                   std::to_string(environmentCount++)),
      directory_(makeDirectory()) {
    // The overwrite flag replaces a value left by an earlier environment.
    setenv("MORDANE_TEST_CHANNEL", channelName_.c_str(), 1);
}

// Each removal ignores its result, so names that a test never created cost nothing.
ChannelTestEnvironment::~ChannelTestEnvironment() {
    shm_unlink(ShMem::MappingName(channelName_).c_str());
    sem_unlink(ShMem::StartEventName(channelName_).c_str());
    sem_unlink(ShMem::DoneEventName(channelName_).c_str());
    unlink(InstanceLock(channelName_).Path().c_str());
    unlink(InstanceLock(channelName_, InstanceLock::kExportSuffix).Path().c_str());
    unsetenv("MORDANE_TEST_CHANNEL");
    // The error_code overload keeps remove_all from throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

std::vector<std::string> ChannelLeftovers(const std::string& channelName) {
    // These are the names as files: the leading '/' of the shared-memory names is dropped, and
    // semaphores carry a "sem." prefix.
    const std::string names[] = {
        ShMem::MappingName(channelName).substr(1),
        "sem." + ShMem::StartEventName(channelName).substr(1),
        "sem." + ShMem::DoneEventName(channelName).substr(1),
        channelName + InstanceLock::kServerSuffix,
        channelName + InstanceLock::kExportSuffix,
    };
    std::vector<std::string> left;
    for (const std::string& name : names) {
        std::error_code error;
        // With the error_code overload, a path that cannot be checked counts as absent instead of
        // throwing.
        if (std::filesystem::exists(std::string(InstanceLock::kDirectory) + "/" + name, error)) {
            left.push_back(name);
        }
    }
    return left;
}
