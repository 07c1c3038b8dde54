#pragma once

#include <string>
#include <vector>

// The recording toolkit's log and script for one test, kept in the test's directory and named to
// the toolkit through the environment, which processes the test starts inherit.
class ToolkitRecording {
public:
    explicit ToolkitRecording(const std::string& directory);
    ~ToolkitRecording();
    ToolkitRecording(const ToolkitRecording&) = delete;
    ToolkitRecording& operator=(const ToolkitRecording&) = delete;

    // Replaces the rules (see RecordingToolkit.h); "" makes every call succeed.
    void Script(const std::string& rules) const;
    // The calls logged since the last Take.
    std::vector<std::string> Take();
    // The checksum of `bytes` as a logged call shows it.
    static std::string Checksum(const std::string& bytes);
    // Waits until a call starting with `prefix` is logged; false when none came in time.
    bool WaitForCall(const std::string& prefix, int milliseconds) const;

private:
    std::vector<std::string> Lines() const;

    std::string logPath_;
    std::string scriptPath_;
    size_t taken_ = 0;
};
