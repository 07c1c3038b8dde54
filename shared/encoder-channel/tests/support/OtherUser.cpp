/*
 * Runs test code under a fixed unprivileged identity: a forked child drops its groups, gid and uid
 * and then calls the work, and the parent only waits and reads the exit status.
 */
#include "encoder-channel/tests/support/OtherUser.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

}  // namespace

bool CanActAsOtherUser() {
    return geteuid() == 0;
}

bool RunAsOtherUser(const std::function<bool()>& work) {
    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        // With umask 0, files the work creates get exactly the modes it asks for.
        umask(0);
        // The groups and gid must change before the uid, because once setresuid drops root the
        // other two calls would fail.
        const bool switched = setgroups(0, nullptr) == 0 &&
                              setresgid(kOtherGroup, kOtherGroup, kOtherGroup) == 0 &&
                              setresuid(kOtherUser, kOtherUser, kOtherUser) == 0;
        // Exit status 1 covers both a failed switch and work returning false.
        _exit(switched && work() ? 0 : 1);
    }
    int status = 0;
    // Returns false if waitpid fails, if the child was killed by a signal, or if it exited
    // nonzero.
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
