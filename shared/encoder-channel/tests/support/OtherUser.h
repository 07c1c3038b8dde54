#pragma once

#include <functional>

// Acting as another user needs root; a test that cannot skips with this text.
constexpr const char* kNeedsRootToActAsOtherUser =
    "acting as another user needs root: run the tests as root to check this";

bool CanActAsOtherUser();

// Runs `work` in a child process that has become another user (uid and gid 65534, "nobody") with
// umask 0, and answers whether it returned true.
bool RunAsOtherUser(const std::function<bool()>& work);
