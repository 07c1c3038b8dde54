/*
 * Runs a test call in a forked child and hands back the text it produces, or a message saying why
 * there is none. The child writes the call's string into a pipe and leaves with _exit. The parent
 * polls the read end against a steady-clock deadline and gathers chunks until end of file, kills
 * the child if time ran out, and always reaps it with waitpid. Failures come back as ordinary
 * strings, so a caller tells them apart only by comparing with the text it expects.
 */
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>

namespace kestrune_test {

// The text `call` answers, run in a child process that is killed when it has
// not answered within `limit`: a call that waits for ever or reads without end
// fails the test instead of hanging it.
inline std::string answerWithin(std::chrono::milliseconds limit,
                                const std::function<std::string()>& call) {
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        return "no pipe for the answer";
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return "no child process for the call";
    }
    if (child == 0) {
        ::close(channel[0]);
        const std::string answer = call();
        size_t done = 0;
        while (done < answer.size()) {
            const ssize_t written = ::write(channel[1], answer.data() + done, answer.size() - done);
            if (written <= 0) {
                break;
            }
            done += size_t(written);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    // The parent has closed its own write end just above; without that, the read would never see
    // end of file after the child exits.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string answer;
    bool ended = false;
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The cast truncates, so less than one millisecond left counts as none and ends the wait.
        if (left.count() <= 0) {
            break;
        }
        pollfd ready{channel[0], POLLIN, 0};
        const int polled = ::poll(&ready, 1, int(left.count()));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            break;
        }
        char buffer[4096];
        const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
        ended = got <= 0;
        if (got > 0) {
            answer.append(buffer, size_t(got));
        }
    }
    ::close(channel[0]);
    // Killing first lets the waitpid below return instead of blocking on a child that is still
    // stuck.
    if (!ended) {
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!ended) {
        return "no answer within " + std::to_string(limit.count()) + " ms";
    }
    // A call that throws or crashes in the child never reaches _exit(0), so it lands here with the
    // raw wait status.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "the call ended its process (status " + std::to_string(status) + ")";
    }
    return answer;
}

}  // namespace kestrune_test
