/*
 * Implements the error record that exported calls return. Both formatting constructors and both
 * setError overloads fill the fixed message buffer through fmtString, and setError goes through
 * setFormatted. Copying and assignment take the code, the flag and all kMessageSize bytes of text.
 * Heap instances are allocated and released through the C heap by the class's own operator new and
 * delete.
 */
#include "api/ZariRarErrorValue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ZariRar {

const char* ErrorValueAllocationError::what() const noexcept {
    return "ErrorValue allocation error";
}

// The block comes from malloc and goes back through free in operator delete. A null block is
// thrown as ErrorValueAllocationError, so a new-expression never yields null.
void* ErrorValue::operator new(size_t size) {
    void* block = std::malloc(size);
    if (block == nullptr) {
        throw ErrorValueAllocationError();
    }
    return block;
}

void ErrorValue::operator delete(void* block) {
    std::free(block);
}

ErrorValue::ErrorValue() : code(0), message{}, errorFlag(false) {}

// Copies the whole buffer, not just the text up to its terminator.
ErrorValue::ErrorValue(const ErrorValue& other) : code(other.code), errorFlag(other.errorFlag) {
    std::memcpy(message, other.message, sizeof message);
}

// The flag is set even when the format produces empty text, and the code stays 0.
ErrorValue::ErrorValue(const char* format, ...) : code(0), message{}, errorFlag(true) {
    va_list arguments;
    va_start(arguments, format);
    fmtString(message, format, arguments);
    va_end(arguments);
}

// Same as the constructor above, but it also stores the caller's code.
ErrorValue::ErrorValue(int errorCode, const char* format, ...)
    : code(errorCode), message{}, errorFlag(true) {
    va_list arguments;
    va_start(arguments, format);
    fmtString(message, format, arguments);
    va_end(arguments);
}

ErrorValue::~ErrorValue() = default;

ErrorValue& ErrorValue::operator=(const ErrorValue& other) {
    if (this != &other) {
        code = other.code;
        errorFlag = other.errorFlag;
        std::memcpy(message, other.message, sizeof message);
    }
    return *this;
}

// Shared by both setError overloads. The code and the flag are set before formatting, so a null
// format still leaves a flagged error with empty text.
void ErrorValue::setFormatted(int newCode, const char* format, va_list arguments) {
    code = newCode;
    errorFlag = true;
    message[0] = '\0';
    fmtString(message, format, arguments);
}

// Changes this object and then returns a copy of it, so `return e.setError(...)` records the error
// and also passes it on.
ErrorValue ErrorValue::setError(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    setFormatted(0, format, arguments);
    va_end(arguments);
    return *this;
}

ErrorValue ErrorValue::setError(int errorCode, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    setFormatted(errorCode, format, arguments);
    va_end(arguments);
    return *this;
}

// Leaves the object in the same state as the default constructor.
void ErrorValue::clearError() {
    code = 0;
    errorFlag = false;
    message[0] = '\0';
}

// Formats into a zeroed local buffer of kMessageSize bytes. vsnprintf cuts the text at 2047
// characters. Only the text and its terminator are then copied into out. va_copy leaves the
// caller's list unconsumed.
void ErrorValue::fmtString(char* out, const char* format, va_list arguments) {
    char text[kMessageSize] = {};
    if (format != nullptr) {
        va_list copy;
        va_copy(copy, arguments);
        vsnprintf(text, sizeof text, format, copy);
        va_end(copy);
    }
    std::memcpy(out, text, std::strlen(text) + 1);
}

// ErrorCodes has no fields, so assignment only returns itself.
ErrorCodes& ErrorCodes::operator=(const ErrorCodes&) {
    return *this;
}

}  // namespace ZariRar
