/*
 * Reads a decimal descriptor number from an environment variable, keeps it only if it names a
 * pipe, and polls that pipe without blocking to tell whether its other end has hung up. A watch
 * without a descriptor reports the host as never gone.
 */
#include "mordane/HostWatch.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include "encoder-channel/MordaneShMem.h"

HostWatch HostWatch::FromEnvironment() {
    HostWatch watch;
    const char* text = std::getenv(MordaneShMem::kHostPipeVariable);
    if (text == nullptr || text[0] == '\0') {
        return watch;
    }
    char* end = nullptr;
    errno = 0;
    const long fd = std::strtol(text, &end, 10);
    struct stat status {};
    // Only a whole decimal number in int range that names an open FIFO is accepted; "12x", "-1" or
    // a regular file all leave the watch off.
    if (errno != 0 || *end != '\0' || fd < 0 || fd > INT_MAX ||
        fstat(static_cast<int>(fd), &status) != 0 || !S_ISFIFO(status.st_mode)) {
        return watch;
    }
    watch.fd_ = static_cast<int>(fd);
    // Close-on-exec keeps this descriptor from being inherited by any program this process
    // executes.
    fcntl(watch.fd_, F_SETFD, FD_CLOEXEC);
    return watch;
}

bool HostWatch::host_gone() const {
    if (fd_ < 0) {
        return false;
    }
    pollfd watched{fd_, POLLIN, 0};
    int ready = 0;
    do {
        // A zero timeout makes this a check rather than a wait; it is retried only when a signal
        // interrupted it.
        ready = poll(&watched, 1, 0);
    } while (ready < 0 && errno == EINTR);
    // Readable data alone does not count as gone; only a hang-up, an error or an invalid
    // descriptor does.
    return ready > 0 && (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}
