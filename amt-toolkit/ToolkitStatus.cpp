/*
 * Builds and keeps the toolkit's status texts. failure formats a message into a bounded buffer.
 * fileFailure keeps a file name apart from the text around it, so fitFileText can shorten the
 * middle of the name and keep the cause; withSuffix extends either kind. rememberStatus stores the
 * latest text of each code in process-wide slots under a mutex, and errorText reads them back,
 * falling back to a general text for each code.
 */
#include "amt-toolkit/ToolkitStatus.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace amt {

namespace {

// Indexed by code, one general text for each code below kCodeCount.
const char* const kGeneralTexts[kCodeCount] = {
    "No error",      "Invalid argument", "Unsupported media description",
    "File error",    "Encoder error",    "Sample of the wrong size",
    "Out of memory",
};

struct RememberedTexts {
    std::mutex mutex;
    // Zero-filled, so an empty first character means nothing is remembered for that code.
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
    // vsnprintf cuts a longer message at kMaxStatusText characters.
    vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    ToolkitStatus status;
    // A failure given kOk becomes kBadArgument, so it never reads as success.
    status.code_ = code == kOk ? kBadArgument : code;
    status.text_ = buffer;
    return status;
}

ToolkitStatus ToolkitStatus::fileFailure(int32_t code, std::string before, std::string name,
                                         std::string after) {
    ToolkitStatus status;
    status.code_ = code == kOk ? kBadArgument : code;
    status.before_ = std::move(before);
    status.name_ = std::move(name);
    status.after_ = std::move(after);
    status.fitFileText();
    return status;
}

// Head and tail of the name stay, joined by "...": the tail holds the track's own part of a
// clip's file name. A cause too long even for a name of a few characters is cut at its end.
void ToolkitStatus::fitFileText() {
    static constexpr char kGap[] = "...";
    static constexpr size_t kGapLength = sizeof(kGap) - 1;
    static constexpr size_t kShortestName = kGapLength + 2;
    const size_t around = before_.size() + after_.size();
    // With empty before_ and after_ " exists already" (15 characters), room is 48; a 60-character
    // name keeps head 23 and tail 22 around "...", which is exactly 48.
    const size_t room = kMaxStatusText - std::min(kMaxStatusText, around);
    // At least five, so a name always keeps one character on each side of the gap; a cause that is
    // still too long is cut at its end by cut.
    const size_t width = std::max(room, kShortestName);
    std::string name = name_;
    if (name.size() > width) {
        const size_t kept = width - kGapLength;
        const size_t head = (kept + 1) / 2;
        name = name_.substr(0, head) + kGap + name_.substr(name_.size() - (kept - head));
    }
    text_ = cut(before_ + name + after_);
}

ToolkitStatus ToolkitStatus::withSuffix(const char* suffix) const {
    ToolkitStatus status = *this;
    if (!name_.empty()) {
        // A file failure's suffix joins the cause, and the name shrinks again to make room.
        status.after_ += suffix;
        status.fitFileText();
        return status;
    }
    // Other texts are cut at their end so the whole suffix fits.
    const size_t room = kMaxStatusText - std::min(kMaxStatusText, strlen(suffix));
    status.text_ = cut(text_.substr(0, std::min(room, text_.size())) + suffix);
    return status;
}

int32_t rememberStatus(const ToolkitStatus& status) {
    // Success and codes outside the table are returned unstored.
    if (status.ok() || status.code() < 0 || status.code() >= kCodeCount) {
        return status.code();
    }
    RememberedTexts& texts = remembered();
    std::lock_guard<std::mutex> lock(texts.mutex);
    auto& slot = texts.texts[size_t(status.code())];
    // Cut to the slot's size.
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
