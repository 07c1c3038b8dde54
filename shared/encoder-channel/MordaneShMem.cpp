/*
 * Keeps one channel per process behind a mutex. GetInstance builds it on first use and keeps it
 * only when its events opened; otherwise it records why for InstanceError, and a later call
 * retries. Destroy drops it, so the next call builds it anew.
 */
#include "encoder-channel/MordaneShMem.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace {

std::mutex instanceMutex;
std::unique_ptr<MordaneShMem> instance;
std::string instanceError;

}  // namespace

ShMem* MordaneShMem::GetInstance() {
    std::lock_guard<std::mutex> guard(instanceMutex);
    if (instance == nullptr) {
        std::unique_ptr<MordaneShMem> channel(new (std::nothrow) MordaneShMem(ChannelName()));
        if (channel == nullptr) {
            instanceError = "no memory for the channel";
        } else if (!channel->HasEvents()) {
            instanceError = channel->LastError();
        } else {
            instance = std::move(channel);
        }
    }
    return instance.get();
}

std::string MordaneShMem::InstanceError() {
    std::lock_guard<std::mutex> guard(instanceMutex);
    return instanceError;
}

void MordaneShMem::Destroy() {
    std::lock_guard<std::mutex> guard(instanceMutex);
    instance.reset();
}

std::string MordaneShMem::ChannelName() {
    const char* name = std::getenv("MORDANE_TEST_CHANNEL");
    // An empty variable counts as unset.
    return name != nullptr && name[0] != '\0' ? name : ENCODE_CHANNEL_NAME;
}

std::vector<std::string> MordaneShMem::HostPipeEnvironment(char** environment) {
    const std::string prefix = std::string(kHostPipeVariable) + "=";
    std::vector<std::string> result;
    // Entries already naming the pipe variable are dropped. A null environment yields only the
    // added entry, whose value 0 is standard input's descriptor.
    for (char** entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) {
            result.emplace_back(*entry);
        }
    }
    result.push_back(prefix + "0");
    return result;
}
