#include "mordane/EncoderProcess.h"

#include <cstdio>
#include <memory>
#include <new>

#include "mordane/AmtTrackManager.h"
#include "encoder-channel/InstanceLock.h"
#include "encoder-channel/MordaneShMem.h"
#include "mordane/HostWatch.h"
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
    const HostWatch host = HostWatch::FromEnvironment();
    const Ending ending = serve(*channel, handler, host);

    if (ending == Ending::HostGone) {
        // Nobody will close the clips still open: their files are dropped rather than finished
        // under their final names, and the channel's names go with the export that made them.
        std::fputs("The export's process has ended\n", stdout);
        std::fflush(stdout);
        tracks->abandon_all();
        toolkit_.unload_plugins();
        channel->RemoveUnusedNames(lockState == InstanceLock::State::Acquired);
        instanceLock.Release();
        return 1;
    }
    instanceLock.Release();
    tracks.reset();
    toolkit_.unload_plugins();
    return ending == Ending::Quit ? 0 : 1;
}

// One request per start event, each answered with a done event; Failed when the start event
// cannot be waited for, which would otherwise turn the loop into a spin. While the export's
// process is watched, its end ends the loop within a slice of the wait.
EncoderProcess::Ending EncoderProcess::serve(ShMem& channel, RequestHandler& handler,
                                             const HostWatch& host) {
    ShMem::StillThere client;
    if (host.watching()) {
        client = [&host] { return !host.host_gone(); };
    }
    for (;;) {
        if (!channel.WaitForStart(client)) {
            if (host.host_gone()) {
                return Ending::HostGone;
            }
            std::printf("Error: %s\n", channel.LastError().c_str());
            return Ending::Failed;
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
            return Ending::Quit;
        }
    }
}
