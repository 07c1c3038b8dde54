#pragma once

class ShMem;

// Holds the channel lock for a scope. After an early Unlock the destructor touches nothing, so
// the channel object may be destroyed in between.
class ShMemAutoLock {
public:
    explicit ShMemAutoLock(ShMem* channel);
    ~ShMemAutoLock();
    ShMemAutoLock(const ShMemAutoLock&) = delete;
    ShMemAutoLock& operator=(const ShMemAutoLock&) = delete;

    bool IsLocked() const { return locked_; }
    bool Unlock();

private:
    ShMem* channel_;
    bool locked_;
};
