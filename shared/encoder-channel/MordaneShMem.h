#pragma once

#include <string>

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

private:
    explicit MordaneShMem(const std::string& name) : ShMem(name) {}
};
