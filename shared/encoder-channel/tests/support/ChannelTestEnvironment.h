#pragma once

#include <string>

// Gives a test a channel of its own: a unique channel name (MORDANE_TEST_CHANNEL) and a fresh
// runtime directory for the single-instance lock (XDG_RUNTIME_DIR). Processes the test starts
// inherit both. The destructor removes the channel's names and the directory.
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
