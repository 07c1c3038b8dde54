#include "framework/tests/support/CapturedLog.h"

namespace kestrune_test {

namespace {
// The logger keeps its outputs for the whole process, so there is one capture.
CaptureOutput& capture() {
    static CaptureOutput* output = [] {
        auto* created = new CaptureOutput();
        BasicLogger::instance()->addOutput(created);
        return created;
    }();
    return *output;
}
}  // namespace

void startLogCapture() {
    BasicLogger::instance()->setAllLevels(true);
    capture().take();
}

std::vector<std::string> takeLoggedLines() {
    return capture().take();
}

std::vector<std::string> takeLoggedTexts() {
    std::vector<std::string> texts;
    for (const std::string& line : capture().take()) {
        texts.push_back(body(line));
    }
    return texts;
}

}  // namespace kestrune_test
