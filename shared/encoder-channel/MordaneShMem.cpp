#include "encoder-channel/MordaneShMem.h"

#include <cstdlib>
#include <mutex>
#include <new>

namespace {

std::mutex instanceMutex;
MordaneShMem* instance = nullptr;

}  // namespace

ShMem* MordaneShMem::GetInstance() {
    std::lock_guard<std::mutex> guard(instanceMutex);
    if (instance == nullptr) {
        MordaneShMem* channel = new (std::nothrow) MordaneShMem(ChannelName());
        if (channel != nullptr && !channel->HasEvents()) {
            delete channel;
            channel = nullptr;
        }
        instance = channel;
    }
    return instance;
}

void MordaneShMem::Destroy() {
    std::lock_guard<std::mutex> guard(instanceMutex);
    delete instance;
    instance = nullptr;
}

std::string MordaneShMem::ChannelName() {
    const char* name = std::getenv("MORDANE_TEST_CHANNEL");
    return name != nullptr && name[0] != '\0' ? name : ENCODE_CHANNEL_NAME;
}
