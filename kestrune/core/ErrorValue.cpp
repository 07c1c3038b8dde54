/*
 * Implements ErrorValue's formatting and failure state, plus unbounded printf-style helpers and
 * errno text. Constructors and setError overwrite the code and the message. addMessage prepends
 * context only to a value already in error, so a success value passes through a chain of calls
 * unchanged. Message texts go through formatLimited, which cuts them at kMaxMessageLength;
 * formatString grows to the exact length.
 */
#include "core/ErrorValue.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

std::string ErrorValue::formatLimited(const char* format, va_list arguments) {
    if (format == nullptr) {
        return std::string();
    }
    // One byte beyond the limit holds the terminator, so vsnprintf keeps at most 2047 characters
    // and drops the rest.
    char buffer[kMaxMessageLength + 1] = {};
    va_list copy;
    // Formatting a copy leaves the caller's va_list usable for a later pass.
    va_copy(copy, arguments);
    vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    return std::string(buffer);
}

const char* ErrorValue::categoryName(int32_t category) {
    static const char* const names[] = {"NoErr",    "SysErr",   "DataErr",   "MathErr",
                                        "ParamErr", "StateErr", "InternErr", "ApplicErr"};
    // Negative codes read "UnknErr" and codes from 8 up read "UserErr"; only 0 to 7 index the
    // table.
    if (category < 0) {
        return "UnknErr";
    }
    if (category >= 8) {
        return "UserErr";
    }
    return names[category];
}

ErrorValue::ErrorValue(const char* format, ...) : error_(true) {
    va_list arguments;
    va_start(arguments, format);
    message_ = formatLimited(format, arguments);
    va_end(arguments);
}

ErrorValue::ErrorValue(int32_t code, const char* format, ...) : code_(code), error_(true) {
    va_list arguments;
    va_start(arguments, format);
    message_ = formatLimited(format, arguments);
    va_end(arguments);
}

ErrorValue::ErrorValue(ErrorCategory category, const char* format, ...)
    : code_(static_cast<int32_t>(category)), error_(true) {
    va_list arguments;
    va_start(arguments, format);
    const std::string detail = formatLimited(format, arguments);
    va_end(arguments);
    std::string text;
    // Example: ErrorCategory::Data with "bad %d" and 3 gives "Failed: <DataErr>  bad 3";
    // Application gives "Error: bad 3"; User gives "Failed: error(8) bad 3".
    if (code_ == static_cast<int32_t>(ErrorCategory::Application)) {
        text = formatString("Error: %s", detail.c_str());
    } else if (code_ < 8) {
        text = formatString("Failed: <%s>  %s", categoryName(code_), detail.c_str());
    } else {
        text = formatString("Failed: error(%d) %s", code_, detail.c_str());
    }
    // The prefix is added after formatLimited has already cut the detail, so the whole text is cut
    // again.
    if (text.size() > kMaxMessageLength) {
        text.resize(kMaxMessageLength);
    }
    message_ = std::move(text);
}

ErrorValue& ErrorValue::setErrorV(int32_t code, const char* format, va_list arguments) {
    error_ = true;
    code_ = code;
    message_ = formatLimited(format, arguments);
    return *this;
}

ErrorValue& ErrorValue::setError(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    setErrorV(0, format, arguments);
    va_end(arguments);
    return *this;
}

ErrorValue& ErrorValue::setError(int32_t code, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    setErrorV(code, format, arguments);
    va_end(arguments);
    return *this;
}

void ErrorValue::prependContext(const std::string& context) {
    std::string text = context;
    // The separator goes in only when both sides are non-empty: context "reading" before "no file"
    // yields "reading", the separator, then "no file".
    if (!text.empty() && !message_.empty()) {
        text += kContextSeparator;
    }
    text += message_;
    message_ = std::move(text);
}

ErrorValue& ErrorValue::addMessageV(const char* format, va_list arguments) {
    if (error_) {
        prependContext(formatLimited(format, arguments));
    }
    return *this;
}

ErrorValue& ErrorValue::addMessage(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    addMessageV(format, arguments);
    va_end(arguments);
    return *this;
}

ErrorValue& ErrorValue::addMessage(int32_t code, const char* format, ...) {
    // The code changes only on a value already in error, together with the added context.
    if (!error_) {
        return *this;
    }
    va_list arguments;
    va_start(arguments, format);
    addMessageV(format, arguments);
    va_end(arguments);
    code_ = code;
    return *this;
}

std::string formatStringV(const char* format, va_list arguments) {
    if (format == nullptr) {
        return std::string();
    }
    va_list measure;
    va_copy(measure, arguments);
    const int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A negative length means a formatting error and zero means an empty result; both return an
    // empty string.
    if (length <= 0) {
        return std::string();
    }
    std::string result;
    try {
        result.resize(static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
        return std::string();
    }
    va_list write;
    va_copy(write, arguments);
    // The size passed counts the terminator slot std::string keeps after its last character, so
    // vsnprintf writes all length characters.
    vsnprintf(&result[0], result.size() + 1, format, write);
    va_end(write);
    return result;
}

std::string formatString(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string result = formatStringV(format, arguments);
    va_end(arguments);
    return result;
}

namespace {
// strerror_r has two signatures; both are handled so either libc works.
[[maybe_unused]] const char* errorText(int result, const char* buffer) {
    return result == 0 ? buffer : "";
}
[[maybe_unused]] const char* errorText(const char* result, const char*) {
    return result ? result : "";
}
}  // namespace

std::string getLastErrorText() {
    // errno is read first, before the calls below can change it.
    const int number = errno;
    char buffer[1024] = {};
    // The errorText overload is chosen by strerror_r's return type: an int status selects the
    // buffer on 0, and a char pointer is used as the text itself.
    const char* text = errorText(strerror_r(number, buffer, sizeof buffer - 1), buffer);
    return formatString("Failed with error %d: %s", number, text);
}
