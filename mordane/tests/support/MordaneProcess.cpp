/*
 * Starts MORDANE_EXECUTABLE as a child of the test, with stdout sent to outputPath_. It uses
 * posix_spawn, or fork and execve when the child's files must be size-limited. pid_ stays -1 when
 * no child started, and exitCode_ caches the result once the child is reaped, so WaitForExit, Kill
 * and the destructor never wait on the same pid twice. The destructor checks once without waiting,
 * kills a child still running, and closes the host pipe.
 */
#include "mordane/tests/support/MordaneProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "encoder-channel/MordaneShMem.h"

extern char** environ;

MordaneProcess::MordaneProcess(std::string outputPath, uint64_t fileSizeLimit, bool hostPipe)
    : outputPath_(std::move(outputPath)) {
    // The limited start takes no host pipe.
    if (fileSizeLimit > 0) {
        StartLimited(fileSizeLimit);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    int ends[2] = {-1, -1};
    // Both ends are close-on-exec, but the stdin copy that dup2 makes is not, so only stdin
    // survives exec. The parent later closes its read end, so closing hostPipe_ gives the child
    // end of file.
    if (hostPipe && pipe2(ends, O_CLOEXEC) == 0) {
        posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
        environment = MordaneShMem::HostPipeEnvironment(environ);
    }
    std::vector<char*> variables;
    for (std::string& variable : environment) {
        // These pointers stay valid while environment lives, which covers the spawn.
        variables.push_back(&variable[0]);
    }
    variables.push_back(nullptr);
    char* const arguments[] = {const_cast<char*>(MORDANE_EXECUTABLE), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, MORDANE_EXECUTABLE, &actions, nullptr, arguments, variables.data()) ==
        0) {
        // On failure pid_ stays -1 and Started is false.
        pid_ = pid;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (ends[0] >= 0) {
        close(ends[0]);
        hostPipe_ = ends[1];
    }
}

void MordaneProcess::EndHost() {
    if (hostPipe_ >= 0) {
        close(hostPipe_);
        hostPipe_ = -1;
    }
}

// Only async-signal-safe calls between fork and exec.
void MordaneProcess::StartLimited(uint64_t fileSizeLimit) {
    const pid_t pid = fork();
    if (pid == 0) {
        // O_CLOEXEC closes this descriptor at exec, while its dup2 copy on stdout stays open.
        const int output =
            open(outputPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        // SIGXFSZ is ignored so that a write past the limit fails with EFBIG instead of ending the
        // child; the ignored disposition survives execve. Exit code 126 marks a failed setup and
        // 127 a failed execve.
        if (output < 0 || dup2(output, STDOUT_FILENO) < 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0 ||
            sigaction(SIGXFSZ, &ignore, nullptr) != 0) {
            _exit(126);
        }
        char* const arguments[] = {const_cast<char*>(MORDANE_EXECUTABLE), nullptr};
        execve(MORDANE_EXECUTABLE, arguments, environ);
        _exit(127);
    }
    // Runs in the parent. A failed fork leaves -1, so Started is false.
    pid_ = pid;
}

MordaneProcess::~MordaneProcess() {
    // With 0 ms this checks once without waiting.
    if (WaitForExit(0) < 0) {
        Kill();
    }
    EndHost();
}

int MordaneProcess::WaitForExit(int milliseconds) {
    if (pid_ <= 0 || exitCode_ >= 0) {
        return exitCode_;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // A signal maps to 128 plus its number, for example 137 for SIGKILL.
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exitCode_;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void MordaneProcess::Kill() {
    if (pid_ > 0 && exitCode_ < 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        // Blocks until the killed child is reaped, so no zombie remains.
        waitpid(pid_, &status, 0);
        exitCode_ = 128 + SIGKILL;
    }
}

std::string MordaneProcess::Output() const {
    std::ifstream file(outputPath_);
    std::ostringstream text;
    // The whole file is read again from the start on each call.
    text << file.rdbuf();
    return text.str();
}

bool MordaneProcess::WaitForOutput(const std::string& text, int milliseconds) const {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (Output().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
