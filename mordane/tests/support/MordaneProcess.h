#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

// A `mordane` started by a test, with the test's environment and its console output going to a
// file. A process still running when the object goes is killed and reaped.
class MordaneProcess {
public:
    // A non-zero `fileSizeLimit` caps every file the process writes at that many bytes, as a full
    // disk would (writes beyond it fail with EFBIG). With `hostPipe` the process watches a pipe
    // from the test, as it does one from the export's host, until EndHost.
    explicit MordaneProcess(std::string outputPath, uint64_t fileSizeLimit = 0,
                            bool hostPipe = false);
    ~MordaneProcess();
    MordaneProcess(const MordaneProcess&) = delete;
    MordaneProcess& operator=(const MordaneProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    // The exit code once the process has ended within `milliseconds`, 128 + the signal when a
    // signal ended it, -1 while it still runs.
    int WaitForExit(int milliseconds);
    void Kill();
    // Closes the test's end of the host pipe, as the host's ending would.
    void EndHost();
    // The console output written so far.
    std::string Output() const;
    // Waits until the output holds `text`; false when it did not come in time.
    bool WaitForOutput(const std::string& text, int milliseconds) const;

private:
    void StartLimited(uint64_t fileSizeLimit);

    std::string outputPath_;
    pid_t pid_ = -1;
    int hostPipe_ = -1;
    int exitCode_ = -1;
};
