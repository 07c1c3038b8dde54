#include "mordane/EncoderProcess.h"

#include <cstdio>
#include <memory>
#include <new>

#include "mordane/AmtTrackManager.h"
#include "encoder-channel/InstanceLock.h"
#include "encoder-channel/MordaneShMem.h"
#include "mordane/RequestHandler.h"

int EncoderProcess::run() {
    std::fputs("Mordane\n", stdout);
    InstanceLock instanceLock(MordaneShMem::ChannelName());
    // A lock file that cannot be opened does not stop the process: it goes on without the lock.
    // Another user's lock file does: that user could be serving the channel's names.
    const InstanceLock::State lockState = instanceLock.AcquireWithin(kInstanceLockWaitMs);
    if (lockState == InstanceLock::State::HeldElsewhere) {
        std::fputs("Mordane already running\n", stdout);
        return 1;
    }
    if (lockState == InstanceLock::State::Foreign) {
        std::printf("Error: %s\n", instanceLock.Reason().c_str());
        return 1;
    }
    std::unique_ptr<AmtTrackManager> tracks(new (std::nothrow) AmtTrackManager(toolkit_));
    if (tracks == nullptr) {
        std::fputs("Error creating track manager\n", stdout);
        return 1;
    }
    ShMem* channel = MordaneShMem::GetInstance();
    if (channel == nullptr) {
        std::printf("Error creating shared memory object\n  - %s\n",
                    MordaneShMem::InstanceError().c_str());
        return 1;
    }
    RequestHandler handler(toolkit_, *tracks);
    const bool quit = serve(*channel, handler);

    instanceLock.Release();
    tracks.reset();
    toolkit_.unload_plugins();
    return quit ? 0 : 1;
}

// One request per start event, each answered with a done event; false when the start event
// cannot be waited for, which would otherwise turn the loop into a spin.
bool EncoderProcess::serve(ShMem& channel, RequestHandler& handler) {
    for (;;) {
        if (!channel.WaitForStart()) {
            std::printf("Error: %s\n", channel.LastError().c_str());
            return false;
        }
        if (!channel.IsMapped()) {
            std::fputs("Opening shared memory\n", stdout);
            if (!channel.Open()) {
                std::printf("Error opening shared memory\n  - %s\n", channel.LastError().c_str());
                std::fflush(stdout);
                channel.SignalDone();
                continue;
            }
        }
        const bool quit =
            handler.execute(*channel.Record(), channel.DataArea(), channel.DataAreaSize());
        std::fflush(stdout);
        channel.SignalDone();
        if (quit) {
            return true;
        }
    }
}
