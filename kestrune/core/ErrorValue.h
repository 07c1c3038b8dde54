#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "core/Export.h"

// Categories of the category constructor; the value is the resulting code.
enum class ErrorCategory : int32_t {
    NoError = 0,
    System = 1,
    Data = 2,
    Math = 3,
    Parameter = 4,
    State = 5,
    Internal = 6,
    Application = 7,
    User = 8,
};

// Result and failure value used throughout the library. Returned by value,
// thrown by value for failures deep inside, caught by reference.
class [[nodiscard]] ErrorValue {
public:
    // Longest text one formatting step produces.
    static constexpr size_t kMaxMessageLength = 2047;
    // Separator put between a new context and the older text.
    static constexpr const char* kContextSeparator = "\n  - ";

    ErrorValue() = default;
    explicit ErrorValue(const char* format, ...) KESTRUNE_PRINTF(2, 3);
    ErrorValue(int32_t code, const char* format, ...) KESTRUNE_PRINTF(3, 4);
    ErrorValue(ErrorCategory category, const char* format, ...) KESTRUNE_PRINTF(3, 4);
    ErrorValue(const ErrorValue&) = default;
    ErrorValue(ErrorValue&&) = default;
    ErrorValue& operator=(const ErrorValue&) = default;
    ErrorValue& operator=(ErrorValue&&) = default;
    virtual ~ErrorValue() = default;

    // The mutators change this value and return it, so that a call made for
    // its effect drops nothing and a chained call needs no copy.
    ErrorValue& setError(const char* format, ...) KESTRUNE_PRINTF(2, 3);
    ErrorValue& setError(int32_t code, const char* format, ...) KESTRUNE_PRINTF(3, 4);
    ErrorValue& addMessage(const char* format, ...) KESTRUNE_PRINTF(2, 3);
    ErrorValue& addMessage(int32_t code, const char* format, ...) KESTRUNE_PRINTF(3, 4);

    ErrorValue& setErrorV(int32_t code, const char* format, va_list arguments)
        KESTRUNE_PRINTF(3, 0);
    ErrorValue& addMessageV(const char* format, va_list arguments) KESTRUNE_PRINTF(2, 0);

    bool isError() const { return error_; }
    const std::string& getMsg() const { return message_; }
    int32_t getErrorCode() const { return code_; }

    // Name shown for a category by the category constructor.
    static const char* categoryName(int32_t category);
    // One formatting step: printf-style, cut at kMaxMessageLength; null format gives "".
    static std::string formatLimited(const char* format, va_list arguments) KESTRUNE_PRINTF(1, 0);

private:
    void prependContext(const std::string& context);

    std::string message_;
    int32_t code_ = 0;
    bool error_ = false;
};

// printf-style formatting at the exact length, without a limit.
std::string formatString(const char* format, ...) KESTRUNE_PRINTF(1, 2);
std::string formatStringV(const char* format, va_list arguments) KESTRUNE_PRINTF(1, 0);

// Formats the variadic arguments that follow `format` into a new std::string
// variable, cut like every message.
#define KESTRUNE_FORMAT_VARIADIC(variable, format)                        \
    std::string variable;                                                 \
    do {                                                                  \
        va_list kestrune_arguments;                                       \
        va_start(kestrune_arguments, format);                             \
        variable = ErrorValue::formatLimited(format, kestrune_arguments); \
        va_end(kestrune_arguments);                                       \
    } while (0)

// "Failed with error %d: %s" for the calling thread's errno; call it before any
// other system call of the thread.
std::string getLastErrorText();
