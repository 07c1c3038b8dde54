/*
 * Takes the channel lock when built and gives it back at most once, through Unlock or the
 * destructor, whichever comes first.
 */
#include "encoder-channel/ShMemAutoLock.h"

#include "encoder-channel/ShMem.h"

ShMemAutoLock::ShMemAutoLock(ShMem* channel)
    : channel_(channel), locked_(channel != nullptr && channel->Lock()) {}

ShMemAutoLock::~ShMemAutoLock() {
    Unlock();
}

bool ShMemAutoLock::Unlock() {
    if (!locked_) {
        return false;
    }
    locked_ = false;
    return channel_->Unlock();
}
