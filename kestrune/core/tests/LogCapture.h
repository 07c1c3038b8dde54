#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/BasicLogger.h"

namespace kestrune_test {

// Collects whole lines as the logger writes them.
class CaptureOutput : public BasicLoggerOutput {
public:
    CaptureOutput() : BasicLoggerOutput("capture") {}
    void beginLine(const char*) override { current_.clear(); }
    void write(const char* text) override {
        current_ += text;
        if (!current_.empty() && current_.back() == '\n') {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(current_);
            current_.clear();
        }
    }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> lines;
        lines.swap(lines_);
        return lines;
    }

private:
    std::string current_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// One capture output on the process-wide logger, added on first use.
inline CaptureOutput& sharedCapture() {
    static CaptureOutput* output = [] {
        auto* created = new CaptureOutput();
        BasicLogger::instance()->addOutput(created);
        return created;
    }();
    return *output;
}

// Text of a line after its time stamp and level tag.
inline std::string body(const std::string& line) {
    const std::string::size_type colon = line.find(": ", 20);
    return line.substr(colon + 2, line.size() - colon - 3);
}

}  // namespace kestrune_test
