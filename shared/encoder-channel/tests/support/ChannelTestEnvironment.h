#pragma once

#include <string>
#include <vector>

// What is left in /dev/shm of a channel: its mapping, semaphores and lock files, by file name.
std::vector<std::string> ChannelLeftovers(const std::string& channelName);

// Gives a test a channel of its own: a unique channel name (MORDANE_TEST_CHANNEL), which processes
// the test starts inherit, and a fresh directory for its other files. The destructor removes the
// channel's names, its lock file and the directory.
class ChannelTestEnvironment {
public:
    ChannelTestEnvironment();
    ~ChannelTestEnvironment();
    ChannelTestEnvironment(const ChannelTestEnvironment&) = delete;
    ChannelTestEnvironment& operator=(const ChannelTestEnvironment&) = delete;

    const std::string& ChannelName() const { return channelName_; }
    const std::string& Directory() const { return directory_; }
    std::string PathOf(const std::string& fileName) const { return directory_ + "/" + fileName; }

private:
    std::string channelName_;
    std::string directory_;
};
