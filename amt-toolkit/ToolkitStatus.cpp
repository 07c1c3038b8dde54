#include "amt-toolkit/ToolkitStatus.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace amt {

namespace {

const char* const kGeneralTexts[kCodeCount] = {
    "No error",      "Invalid argument", "Unsupported media description",
    "File error",    "Encoder error",    "Sample of the wrong size",
    "Out of memory",
};

struct RememberedTexts {
    std::mutex mutex;
    std::array<std::array<char, kMaxStatusText + 1>, kCodeCount> texts{};
};

RememberedTexts& remembered() {
    static RememberedTexts texts;
    return texts;
}

std::string cut(std::string text) {
    if (text.size() > kMaxStatusText) {
        text.resize(kMaxStatusText);
    }
    return text;
}

}  // namespace

ToolkitStatus ToolkitStatus::failure(int32_t code, const char* format, ...) {
    char buffer[kMaxStatusText + 1];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    ToolkitStatus status;
    status.code_ = code == kOk ? kBadArgument : code;
    status.text_ = buffer;
    return status;
}

ToolkitStatus ToolkitStatus::withSuffix(const char* suffix) const {
    ToolkitStatus status = *this;
    const size_t room = kMaxStatusText - std::min(kMaxStatusText, strlen(suffix));
    status.text_ = cut(text_.substr(0, std::min(room, text_.size())) + suffix);
    return status;
}

int32_t rememberStatus(const ToolkitStatus& status) {
    if (status.ok() || status.code() < 0 || status.code() >= kCodeCount) {
        return status.code();
    }
    RememberedTexts& texts = remembered();
    std::lock_guard<std::mutex> lock(texts.mutex);
    auto& slot = texts.texts[size_t(status.code())];
    snprintf(slot.data(), slot.size(), "%s", status.text().c_str());
    return status.code();
}

const char* errorText(int32_t code) {
    if (code < 0 || code >= kCodeCount) {
        return "Unknown toolkit error code";
    }
    RememberedTexts& texts = remembered();
    std::lock_guard<std::mutex> lock(texts.mutex);
    const auto& slot = texts.texts[size_t(code)];
    return slot[0] != '\0' ? slot.data() : kGeneralTexts[code];
}

}  // namespace amt
