#pragma once

#include <sys/types.h>

#include <string>

// A `mordane` started by a test, with the test's environment and its console output going to a
// file. A process still running when the object goes is killed and reaped.
class MordaneProcess {
public:
    explicit MordaneProcess(std::string outputPath);
    ~MordaneProcess();
    MordaneProcess(const MordaneProcess&) = delete;
    MordaneProcess& operator=(const MordaneProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    // The exit code once the process has ended within `milliseconds`, 128 + the signal when a
    // signal ended it, -1 while it still runs.
    int WaitForExit(int milliseconds);
    void Kill();
    // The console output written so far.
    std::string Output() const;
    // Waits until the output holds `text`; false when it did not come in time.
    bool WaitForOutput(const std::string& text, int milliseconds) const;

private:
    std::string outputPath_;
    pid_t pid_ = -1;
    int exitCode_ = -1;
};
