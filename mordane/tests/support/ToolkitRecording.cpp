/*
 * Points the recording toolkit at a log and a script in the test's directory through environment
 * variables, which children started afterwards inherit, and reads the log back. Take remembers in
 * taken_ how many lines it has returned and hands out only newer ones.
 */
#include "mordane/tests/support/ToolkitRecording.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "mordane/tests/recording-toolkit/RecordingToolkit.h"

ToolkitRecording::ToolkitRecording(const std::string& directory)
    : logPath_(directory + "/toolkit.log"), scriptPath_(directory + "/toolkit.script") {
    // The script is written before the variables are set, so a process started afterwards finds an
    // empty script and every call succeeds.
    Script("");
    setenv(kRecordingLogVariable, logPath_.c_str(), 1);
    setenv(kRecordingScriptVariable, scriptPath_.c_str(), 1);
}

ToolkitRecording::~ToolkitRecording() {
    unsetenv(kRecordingLogVariable);
    unsetenv(kRecordingScriptVariable);
}

std::string ToolkitRecording::Checksum(const std::string& bytes) {
    char text[9];
    // Nine bytes: eight hex digits and the terminator.
    std::snprintf(text, sizeof text, "%08x", recordingChecksum(bytes.data(), bytes.size()));
    return text;
}

void ToolkitRecording::Script(const std::string& rules) const {
    std::ofstream(scriptPath_, std::ios::trunc) << rules;
}

std::vector<std::string> ToolkitRecording::Lines() const {
    std::ifstream log(logPath_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> ToolkitRecording::Take() {
    std::vector<std::string> lines = Lines();
    // If the log now has fewer lines than taken_, nothing is returned and counting restarts from
    // the shorter size.
    const size_t first = taken_ < lines.size() ? taken_ : lines.size();
    taken_ = lines.size();
    return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(first),
                                    lines.end());
}

bool ToolkitRecording::WaitForCall(const std::string& prefix, int milliseconds) const {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The do-while reads the log at least once, even with 0 ms.
    do {
        for (const std::string& line : Lines()) {
            if (line.compare(0, prefix.size(), prefix) == 0) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}
