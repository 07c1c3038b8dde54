#pragma once

#include <string>
#include <vector>

#include "encoder-channel/ShMem.h"

// The channel between the export node and the encoder process, one per process.
class MordaneShMem : public ShMem {
public:
    // The process's channel, made on the first call; null when it cannot be made or its events
    // cannot be opened (a later call tries again). Safe to call from any thread.
    static ShMem* GetInstance();
    // Why the last GetInstance that gave null did so.
    static std::string InstanceError();
    // Client: destroys the channel, so that the next GetInstance makes a fresh one.
    static void Destroy();
    // "Mordane", or the value of MORDANE_TEST_CHANNEL, which lets tests run channels side by side.
    static std::string ChannelName();

    // Names the descriptor of a pipe whose write end only the export's process holds: the
    // export node starts the encoder process with the read end as its standard input, and the
    // hang-up of the pipe tells it that the export's process has ended, however it ended.
    static constexpr const char* kHostPipeVariable = "MORDANE_HOST_PIPE";
    // `environment` with kHostPipeVariable naming standard input (any value it had replaced).
    static std::vector<std::string> HostPipeEnvironment(char** environment);

private:
    explicit MordaneShMem(const std::string& name) : ShMem(name) {}
};
